// The test start's console commands.
#include "game/world/game_commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/logger.h"
#include "engine/core/module.h"
#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/ui/sprite_renderer.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"
#include "game/world/world.h"
#include "game/world/world_render.h"

namespace {

// The light-command argument scale: the commands take and print 0..255.
constexpr float kColourScale = 255.0f;
// The camera set-ups store their speeds in units per second; the commands take km/h.
constexpr float kSpeedScale = 2.7777777f;

// Adapts a stored function to the console command interface, so that each command in MakeCommands
// can be a short lambda instead of a class of its own.
class vzTestCommand : public vzConsoleCommand {
public:
    vzTestCommand(const char16_t* commandName, std::function<void(const vzString&)> run)
        : vzConsoleCommand(commandName), run_(std::move(run)) {}
    void Execute(const vzString& arguments) override { run_(arguments); }

private:
    std::function<void(const vzString&)> run_;
};

// Looked up afresh by each command, because the commands live in a static list and must not hold
// on to a module pointer. Callers check for null.
vzGameMLP* Game() { return GameModule(); }

// The light, fog and flare commands reach the sky through here, and skip their sky edits when it
// returns null.
vzSky* Sky() {
    vzGameMLP* game = Game();
    return game != nullptr ? game->world.sky : nullptr;
}

// The sky's current light; null without a sky or when its light table is empty (a folder whose
// files ended early).
vzLightRecord* CurrentLight() {
    vzSky* sky = Sky();
    if (sky == nullptr || sky->lightTable.empty()) return nullptr;
    // The stored index is not tied to the present table: index 5 set with six lights becomes 2
    // once a three-light table is loaded. The empty check above keeps the upper bound from being
    // -1, which std::clamp does not allow.
    const int32_t index = std::clamp(CurrentLightIndex(), 0, static_cast<int32_t>(sky->lightTable.size()) - 1);
    return sky->lightTable[static_cast<size_t>(index)];
}

// The set-up of the mode the camera is in now, so the same command edits a different record after
// a mode change. Null without a game, a camera or a registered player service, and the callers
// then do nothing.
vzCamSetup* CurrentSetup() {
    vzGameMLP* game = Game();
    const vzPlayerCommandService& player = PlayerCommandService();
    if (game == nullptr || game->camera == nullptr || !player.currentSetup) return nullptr;
    return player.currentSetup(game->camera->mode);
}

// The orientation without roll: the same forward direction with world up. The camera keeps the
// conjugate of the view rotation, so it is turned around before and after.
vzQuat WithoutRoll(const vzQuat& orientation) {
    vzMatrix m;
    // Row 2 of the matrix is the forward axis, but only of the view rotation itself, hence the
    // conjugate on the way in and again on the result.
    m.FromQuat(orientation.Conjugate());
    vzVec3 forward{m.m[2][0], m.m[2][1], m.m[2][2]};
    forward.Normalize();
    // The operand order fixes the handedness. For forward (0, 0, 1) this gives right (1, 0, 0),
    // and the next cross product gives up (0, 1, 0), so a level view comes back unchanged.
    vzVec3 right = vzVec3::Cross(vzVec3{0.0f, 1.0f, 0.0f}, forward);
    if (right.Length() < 1e-6f) return orientation;  // looking straight up or down: no roll to take
    right.Normalize();
    const vzVec3 up = vzVec3::Cross(forward, right);
    vzMatrix level;
    // The axes go in as rows right, up, forward, the same layout the forward axis was read from
    // above.
    level.m[0][0] = right.x, level.m[0][1] = right.y, level.m[0][2] = right.z;
    level.m[1][0] = up.x, level.m[1][1] = up.y, level.m[1][2] = up.z;
    level.m[2][0] = forward.x, level.m[2][1] = forward.y, level.m[2][2] = forward.z;
    return QuaternionFromMatrix(level).Conjugate();
}

// The number is the one the user types, counted from 1. Stored 0..1 values are scaled back, so a
// diffuse red of 0.2 prints as 51 and can be typed back in as it stands.
void PrintLight(int32_t number, const vzLightRecord& light) {
    auto x255 = [](float v) { return v * kColourScale; };
    LogPrint("Light %d Intensity: %.0f", number, x255(light.intensity));
    LogPrint("Light %d Ambient: %.0f, %.0f, %.0f", number, x255(light.ambient.r), x255(light.ambient.g),
             x255(light.ambient.b));
    LogPrint("Light %d Diffuse: %.0f, %.0f, %.0f", number, x255(light.diffuse.r), x255(light.diffuse.g),
             x255(light.diffuse.b));
    LogPrint("Light %d Specular: %.0f, %.0f, %.0f", number, x255(light.specular.r), x255(light.specular.g),
             x255(light.specular.b));
}

// Handed to SetDFDebug as its drawing callback, which is why it takes a video pointer it does not
// need. Without a sprite renderer nothing is drawn.
void DrawDFRectangle(vzVideo*, const vzRect& rect, const vzColour& colour) {
    if (vzSpriteRenderer* sprites = Engine().spriteRenderer) sprites->DrawRect(rect, colour, SpriteShaderSolid);
}

// Builds the whole command list. The helper lambdas below capture `add` by reference and so work
// only inside this function; the functions they register run long after it has returned and must
// capture everything by value.
std::vector<std::unique_ptr<vzConsoleCommand>> MakeCommands() {
    std::vector<std::unique_ptr<vzConsoleCommand>> list;
    auto add = [&list](const char16_t* name, std::function<void(const vzString&)> run) {
        list.push_back(std::make_unique<vzTestCommand>(name, std::move(run)));
    };
    // A light colour component: 0..255 in, 0..1 stored.
    auto lightChannel = [&add](const char16_t* name, vzColour vzLightRecord::*colour, float vzColour::*channel) {
        // The two member pointers pick the colour and then its channel, so one body serves nine
        // commands. AMBIENTR 128 stores 128 / 255, about 0.502, in the red of the ambient colour.
        add(name, [colour, channel](const vzString& a) {
            if (vzLightRecord* light = CurrentLight())
                (light->*colour).*channel = static_cast<float>(a.ToInt()) / kColourScale;
        });
    };
    // Unlike the light channels this reads a fraction, so 127.5 is accepted and stored as 0.5.
    auto fogChannel = [&add](const char16_t* name, float vzColour::*channel) {
        add(name, [channel](const vzString& a) {
            if (vzSky* sky = Sky()) sky->fog.colour.*channel = a.ToFloat() / kColourScale;
        });
    };
    // Any non-zero number counts as on and is stored as 1.
    auto setupFlag = [&add](const char16_t* name, uint8_t vzCamSetup::*flag) {
        add(name, [flag](const vzString& a) {
            if (vzCamSetup* setup = CurrentSetup()) setup->*flag = a.ToInt() != 0 ? 1 : 0;
        });
    };
    // An argument of 36 km/h is stored as 36 * 2.7777777, about 100 units per second.
    auto setupSpeed = [&add](const char16_t* name, float vzCamSetup::*speed) {
        add(name, [speed](const vzString& a) {
            if (vzCamSetup* setup = CurrentSetup()) setup->*speed = a.ToFloat() * kSpeedScale;
        });
    };

    add(u"SHOWNODES", [](const vzString& a) {
        vzGameMLP* game = Game();
        if (game == nullptr) return;
        uint8_t& display = game->world.worldFlags[0];
        const size_t first = a.find_first_not_of(u' ');
        const char16_t c = first == vzString::npos ? u'\0' : a[first];
        // Only the first character that is not a space decides: "0" hides, "1" shows, and anything
        // else, an empty argument included, toggles. Toggling from any non-zero value gives 0.
        display = c == u'0' ? 0 : c == u'1' ? 1 : (display != 0 ? 0 : 1);
    });
    add(u"TELEPORT", [](const vzString&) {
        vzGameMLP* game = Game();
        const vzPlayerCommandService& player = PlayerCommandService();
        if (game == nullptr || game->camera == nullptr || !player.teleport) return;
        // The camera holds the conjugate of its view rotation, so it is turned back before the
        // player is given it as an orientation.
        player.teleport(game->camera->Position(), game->camera->orientation.Conjugate());
    });
    add(u"CAMLOC", [](const vzString&) {
        vzGameMLP* game = Game();
        if (game == nullptr || game->camera == nullptr) return;
        const vzVec3& p = game->camera->Position();
        // Printed as stored, so this is the conjugate of the direction the camera faces, not the
        // rotation TELEPORT hands to the player.
        const vzQuat& q = game->camera->orientation;
        LogPrint("Pos = %.2f, %.2f, %.2f", p.x, p.y, p.z);
        LogPrint("Rot = %.2f, %.2f, %.2f, %.2f", q.x, q.y, q.z, q.w);
    });
    add(u"CAMFIX", [](const vzString&) {
        vzGameMLP* game = Game();
        if (game == nullptr || game->camera == nullptr) return;
        // Both rotations are levelled, because the free camera views from its own pose and would
        // otherwise keep its roll.
        game->camera->orientation = WithoutRoll(game->camera->orientation);
        game->camera->ownRotation = WithoutRoll(game->camera->ownRotation);
    });
    // The argument is the downward pull: 98 sets (0, -98, 0), and a negative number pushes
    // upwards.
    add(u"SETGRAVITY", [](const vzString& a) {
        if (vzGameMLP* game = Game()) game->world.physics.SetGravity(vzVec3{0.0f, -a.ToFloat(), 0.0f});
    });
    add(u"CAMEDIT", [](const vzString&) { CamEditFlag() = !CamEditFlag(); });
    setupFlag(u"CAMSETVIEWCAR", &vzCamSetup::snap);
    setupSpeed(u"CAMVEL1", &vzCamSetup::lowerSpeed);
    setupSpeed(u"CAMVEL2", &vzCamSetup::upperSpeed);
    setupFlag(u"CAMSETATTACHED", &vzCamSetup::rigidMount);
    add(u"SAVECAM", [](const vzString&) {
        const vzPlayerCommandService& player = PlayerCommandService();
        // Only a save that reports failure is logged; without a registered save function the
        // command passes silently.
        if (player.saveCameraSetups && !player.saveCameraSetups()) LogPrint("Could not save the camera set-ups");
    });
    // Switches editing on only; repeating the command does not switch it off.
    add(u"LIGHTEDIT", [](const vzString&) {
        if (vzGameMLP* game = Game()) game->lightEdit = true;
    });
    add(u"SETLIGHT", [](const vzString& a) {
        vzSky* sky = Sky();
        // Without a sky the count is 0, and the max below then keeps the upper bound at 0 instead
        // of -1. With six lights, SETLIGHT 9 is clamped to index 5 and prints as light 6.
        const int32_t lights = sky != nullptr ? static_cast<int32_t>(sky->lightTable.size()) : 0;
        // Lights are numbered from 1; anything past the table picks its last light.
        CurrentLightIndex() = std::clamp(a.ToInt() - 1, 0, std::max(lights - 1, 0));
        if (vzLightRecord* light = CurrentLight()) PrintLight(CurrentLightIndex() + 1, *light);
    });
    lightChannel(u"AMBIENTR", &vzLightRecord::ambient, &vzColour::r);
    lightChannel(u"AMBIENTG", &vzLightRecord::ambient, &vzColour::g);
    lightChannel(u"AMBIENTB", &vzLightRecord::ambient, &vzColour::b);
    lightChannel(u"DIFFUSER", &vzLightRecord::diffuse, &vzColour::r);
    lightChannel(u"DIFFUSEG", &vzLightRecord::diffuse, &vzColour::g);
    lightChannel(u"DIFFUSEB", &vzLightRecord::diffuse, &vzColour::b);
    lightChannel(u"SPECULARR", &vzLightRecord::specular, &vzColour::r);
    lightChannel(u"SPECULARG", &vzLightRecord::specular, &vzColour::g);
    lightChannel(u"SPECULARB", &vzLightRecord::specular, &vzColour::b);
    // Takes 0..255 like the colour channels, so 255 stores an intensity of 1.
    add(u"SETINT", [](const vzString& a) {
        if (vzLightRecord* light = CurrentLight()) light->intensity = static_cast<float>(a.ToInt()) / kColourScale;
    });
    add(u"FOGNEAR", [](const vzString& a) {
        if (vzSky* sky = Sky()) sky->fog.nearDistance = a.ToFloat();
    });
    add(u"FOGFAR", [](const vzString& a) {
        if (vzSky* sky = Sky()) sky->fog.farDistance = a.ToFloat();
    });
    fogChannel(u"FOGR", &vzColour::r);
    fogChannel(u"FOGG", &vzColour::g);
    fogChannel(u"FOGB", &vzColour::b);
    // Stored exactly as typed, without the 255 scale that SETINT and the fog colours use: half
    // intensity is 0.5 here.
    add(u"FOGINT", [](const vzString& a) {
        if (vzSky* sky = Sky()) sky->fog.intensity = a.ToFloat();
    });
    add(u"SAVELIGHT", [](const vzString&) {
        vzSky* sky = Sky();
        if (sky != nullptr && !SaveSkyLighting(*sky)) LogPrint("Could not write the lighting of %s", sky->folder);
    });
    // Two independent switches: the flag in the sky needs a sky, while edit mode is set even when
    // there is none.
    add(u"LENSFLARE", [](const vzString&) {
        if (vzSky* sky = Sky()) sky->flare = 1;
        if (vzGameMLP* game = Game()) game->flareEdit = true;
    });
    add(u"FLARESAVE", [](const vzString&) {
        vzSky* sky = Sky();
        if (sky != nullptr && !SaveSkyFlare(*sky)) LogPrint("Could not write the flare of %s", sky->folder);
    });
    add(u"SETSTEPSIZE", [](const vzString& a) {
        // A rate below one step per second would stop the fixed steps (0) or never end them.
        const int32_t rate = a.ToInt();
        if (rate >= 1) StepRate() = rate;
    });
    add(u"ENTITYDUMP", [](const vzString&) {
        vzGameMLP* game = Game();
        if (game != nullptr && game->container) game->container->DumpEntities();
    });
    add(u"MOTIONBLUR", [](const vzString& a) {
        if (vzGameMLP* game = Game()) game->SetMotionBlur(a.ToFloat());
    });
    // Flips the present state and passes the drawing function each time, whether turning on or
    // off.
    add(u"SHOWDF", [](const vzString&) { SetDFDebug(!DFDebug(), DrawDFRectangle); });
    add(u"FINDTEXTURE", [](const vzString& a) {
        // The name, upper-cased, leaves the searched textures when listed and joins them otherwise.
        const vzString name = a.Trim().Upper();
        std::vector<vzString>& names = FindTextureNames();
        const auto at = std::find(names.begin(), names.end(), name);
        if (at != names.end())
            names.erase(at);
        else
            names.push_back(name);
    });
    return list;
}

}  // namespace

// Returned by reference, so SETLIGHT and the light-edit keys share one index, counted from 0. Code
// that indexes the table with it must clamp it as CurrentLight does, since the table can be
// shorter or empty.
int32_t& CurrentLightIndex() {
    static int32_t index = 0;
    return index;
}

void RegisterGameCommands(vzGameMLP& game) {
    // The list is static because the game is given raw pointers: the commands must outlive the
    // registration. It is built on the first call, and a later call registers the same objects
    // again.
    static const std::vector<std::unique_ptr<vzConsoleCommand>> commands = MakeCommands();
    for (const auto& command : commands) game.AddCommand(command.get());
}
