// The car sections: the list of selectable cars, the chooser with its preview target, the shared
// section operations and the single-player layout.
#include "frontend/car_section.h"

#include <algorithm>
#include <cmath>

#include "engine/core/file_sources.h"
#include "engine/core/registry.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "engine/render/model_instance.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "settings/profile.h"
#include "frontend/select_menu.h"
#include "game/world/water.h"
#include "game/world/world.h"

namespace {

// Language texts of the section.
constexpr int32_t kTextPrevious = 50002;
constexpr int32_t kTextNext = 50003;
constexpr int32_t kTextStart = 50006;
constexpr int32_t kTextOptionOn = 50013;
constexpr int32_t kTextOptionOff = 50014;
constexpr int32_t kTextOption = 50015;
constexpr int32_t kTextChooseCar = 50050;
constexpr int32_t kTextCash = 50051;
constexpr int32_t kTextMission = 50052;
constexpr int32_t kTextWon = 50053;
constexpr int32_t kTextLost = 50054;
constexpr int32_t kTextStats = 50060;  // 50060..50064
constexpr int32_t kTextName = 50300;
// Skin buttons stand 25 units apart and are 15 square.
constexpr float kSkinPitch = 25.0f;
constexpr float kSkinSize = 15.0f;
// The preview camera's vertical field of view (20 degrees), and how many extents away the car
// stands in front of it.
constexpr float kPreviewFov = 0.349f;
constexpr float kPreviewDistance = 3.5f;
// Fuel shown for a car the player does not own.
constexpr float kUnownedFuel = 60.0f;

const vzColour kGrey{0.5f, 0.5f, 0.5f, 1.0f};

// The language text under `key` serves as the format string, so the wording around the number
// comes from the language data; the type of `value` picks between this overload and the integer
// one.
vzString FormatText(int32_t key, double value) {
    vzString out;
    FormatStringWide(out, WidgetText(key), value);
    return out;
}

vzString FormatText(int32_t key, int32_t value) {
    vzString out;
    FormatStringWide(out, WidgetText(key), value);
    return out;
}

// Only the searched name is put in upper case, so a car is found only if the profile stores its
// name in upper case. The result points into the profile's list and must not be kept across a
// change to that list.
const vzOwnedCar* OwnedCar(const vzString& name) {
    const vzString upper = name.Upper();
    for (const vzOwnedCar& car : Profile().ownedCars)
        if (car.name == upper) return &car;
    return nullptr;
}

}  // namespace

// Sets look and place only: the caller still gives the button its owner and adds it to a panel.
// Font and caption are both set here because callers measure `label.TextWidth()` right afterwards
// to centre it.
void MakeTextButton(vzButton& b, const vzString& caption, vzFont* font, float x, float y, float w, float h) {
    b.placement.SetPosition(x, y);
    b.placement.SetSize(w, h);
    b.sprite.SetColour(NamedColours[kColourBlack]);
    b.sprite.SetVisible(0);
    b.label.SetFont(font);
    b.label.SetText(caption);
    b.label.SetColour(ColourWhite);
    b.label.SetPosition({0.0f, 0.0f}, 30.0f);
}

// The order of the five values is tied to the texts kTextStats + 0..4 that DrawCarInfo pairs them
// with, so both must change together. The last one turns condition into a percentage lost: a
// condition of 0.75 gives 25, and a car not owned shows 0.
std::array<double, 5> CarStatistics(const vzVehicleDef& car) {
    const vzOwnedCar* owned = OwnedCar(car.name);
    // The third statistic is the definition's weight.
    return {car.time0To100, car.topSpeedFigure, car.weight, owned != nullptr ? owned->fuel : kUnownedFuel,
            owned != nullptr ? (1.0 - owned->condition) * 100.0 : 0.0};
}

// All offsets are relative to `p`, the panel's view position, so the texts move with the panel.
// `definition` is the car on show, which may be a forced one and not the player's choice.
void vzCarSection::DrawCarInfo(const vzVec2& p, int32_t definition) const {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr) return;
    vzFont* font = GameFontOfSize(15);
    auto text = [&](const vzString& t, float dx, float dy) {
        sprites->DrawText(t, font, AlignTop | AlignLeft, vzVec2{p.x + dx, p.y + dy}, AlignTop | AlignLeft, ColourWhite,
                          SpriteShaderAlpha, false);
    };
    const vzProfile& profile = Profile();
    text(WidgetText(kTextChooseCar), 160.0f, 80.0f);
    // The story names the mission its start plays: past the last one the progress comes round
    // to the first again.
    int32_t mission = profile.progress;
    // Without a mission page, or when it gives a negative index, the raw progress stays in
    // `mission`.
    if (singlePlayer != 0 && owner != nullptr && owner->missionPage != nullptr) {
        const int32_t played = owner->missionPage->RecordIndexFor(profile.progress);
        if (played >= 0) mission = played;
    }
    // Missions are counted from 0 inside and from 1 on screen, so index 0 is shown as 1.
    text(FormatText(kTextMission, mission + 1), 10.0f, 130.0f);
    text(FormatText(kTextCash, owner != nullptr ? owner->missionSettingB : 0), 10.0f, 145.0f);
    int32_t won = 0;
    // Any result other than 0 counts as won and the rest as lost: seven results of which four are
    // non-zero show 4 and 3.
    for (const vzMissionResult& r : profile.missionResults) won += r.result != 0 ? 1 : 0;
    text(FormatText(kTextWon, won), 280.0f, 130.0f);
    text(FormatText(kTextLost, static_cast<int32_t>(profile.missionResults.size()) - won), 280.0f, 145.0f);
    // With no car to show the statistics are left out, while the mission, cash and result texts
    // above are still drawn.
    if (const vzVehicleDef* car = VehicleDefAt(definition)) {
        const std::array<double, 5> values = CarStatistics(*car);
        for (int32_t k = 0; k < 5; ++k)
            text(FormatText(kTextStats + k, values[static_cast<size_t>(k)]), -90.0f,
                 405.0f + 15.0f * static_cast<float>(k));
    }
}

// -- Car definitions ----------------------------------------------------------------------------

void LoadSelectCarDefs() {
    // The front end and the loading screens list the definitions without their models and skins
    // (a car gathers its own when it is made): the preview and the opponents' skins need them
    // for every car, so those not yet gathered are gathered here.
    LoadVehicleDefs(Engine().video != nullptr);
}

// At least 1, even for a definition without skins: ClampSkin uses the count minus 1 as its upper
// bound, which must not fall below 0, and BuildEntries then makes no buttons for such a car.
int32_t CarSkinCount(const vzVehicleDef& def) { return std::max(static_cast<int32_t>(def.skins.size()), 1); }

// -- Chooser ------------------------------------------------------------------------------------

vzCarChooser::vzCarChooser(float w, float h) : previewWidth(w), previewHeight(h) {
    // `cars` holds definition indices, while `carIndex` is a position in `cars`; the two must not
    // be mixed. An owned car whose name finds no definition is passed over.
    for (const vzOwnedCar& owned : Profile().ownedCars) {
        const int32_t def = FindVehicleDef(owned.name, false);
        if (def >= 0) cars.push_back(def);
    }
    // The test is on the owned list, not on `cars`: every definition is offered only when the
    // profile owns no car at all.
    if (Profile().ownedCars.empty())
        for (size_t i = 0; i < VehicleDefs().size(); ++i) cars.push_back(static_cast<int32_t>(i));
    // Without a video driver `target` stays null; RenderPreview then stops after updating the
    // angle, and the section draws no preview sprite.
    if (vzVideo* video = Engine().video) {
        vzTextureDesc desc;
        desc.format = kPixelA8R8G8B8;
        desc.width = desc.allocWidth = static_cast<int32_t>(previewWidth);
        desc.height = desc.allocHeight = static_cast<int32_t>(previewHeight);
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        // A texture that is a render target: the section draws it as a sprite (a bare target
        // surface could not be sampled).
        target = video->CreateTexture(desc);
        // The depth buffer takes the target's size, since Direct3D 9 needs one at least as large
        // as the render target it is used with.
        if (target != nullptr) depth = video->CreateDepthStencil(desc.width, desc.height, kPixelD24S8, true, target);
    }
    // The cube holds the sky, whose effect is lit by the world's light: the frame's constants are
    // set from the current sky first, as each preview sets them (in a program that has not yet
    // played a game nothing has set them before).
    if (vzReflection* reflection = vzReflection::Last()) {
        if (vzWorld* world = GameWorld()) world->SetFrameConstants();
        reflection->RenderCubeMap();
    }
}

vzCarChooser::~vzCarChooser() {
    // Reset by hand so that the model goes before the two surfaces; left to its own destructor it
    // would go after this body. The depth buffer, which was created with the target, is deleted
    // before it.
    model.reset();
    delete depth;
    delete target;
}

// Builds the new instance before letting go of the old one. A definition that is missing or has no
// chassis model leaves `next` null, so the preview becomes empty instead of keeping the previous
// car. -1 is passed on purpose to get that.
void vzCarChooser::ShowCar(int32_t definition, int32_t skinIndex) {
    std::unique_ptr<vzModelInstance> next;
    const vzVehicleDef* def = VehicleDefAt(definition);
    if (def != nullptr && !def->chassisModels.empty()) {
        const int32_t skinCount = static_cast<int32_t>(def->skins.size());
        // With three skins, 5 becomes 2 and -1 becomes 0. The inner max keeps the upper bound at 0
        // when there are no skins, because std::clamp is undefined with its bounds reversed.
        const int32_t k = std::clamp(skinIndex, 0, std::max(skinCount - 1, 0));
        const vzString suffix = skinCount > 0 ? def->skins[static_cast<size_t>(k)].suffix : vzString();
        next = std::make_unique<vzModelInstance>(def->chassisModels[0], suffix);
        next->SetFloat(next->Declare(u"BoostFader", kShaderVarFloat, false), 0.0f);
    }
    model = std::move(next);
    shownDef = definition;
    shownSkin = skinIndex;
    Engine().timer.Restart();
}

namespace {
// A skin index brought into the definition's skins (a variant or a forced colour of -1, or one
// past the last skin, shows the nearest skin).
int32_t ClampSkin(int32_t definition, int32_t skinIndex) {
    const vzVehicleDef* def = VehicleDefAt(definition);
    // An unknown definition gets skin 0, so the caller can pass the result on without a check of
    // its own.
    if (def == nullptr) return 0;
    return std::clamp(skinIndex, 0, CarSkinCount(*def) - 1);
}
}  // namespace

// `index` is a position in `cars`. While a car is forced the request is dropped and the player's
// choice stays as it was. The skin is clamped before the comparison, so asking for skin -1 while
// skin 0 is chosen counts as no change and the model is not built again.
void vzCarChooser::SelectCar(int32_t index, int32_t skinIndex) {
    if (forced != -1 || index < 0 || index >= static_cast<int32_t>(cars.size())) return;
    skinIndex = ClampSkin(cars[static_cast<size_t>(index)], skinIndex);
    if (index == carIndex && skinIndex == skin) return;
    carIndex = index;
    skin = skinIndex;
    ShowCar(cars[static_cast<size_t>(index)], skinIndex);
}

// Leaves `carIndex` and `skin` alone, so that ReleaseForcedCar can bring the player's choice back.
// Only the hash is compared: the same car with another skin returns false and changes nothing. -1
// stands for no forced car.
bool vzCarChooser::ForceCar(int32_t hash, int32_t skinIndex) {
    if (hash == forced) return false;
    forced = hash;
    const int32_t def = FindVehicleDefByHash(hash, false);
    ShowCar(def, ClampSkin(def, skinIndex));
    return true;
}

// Rebuilds the player's own choice from `carIndex` and `skin`, or empties the preview when there
// is none. False means nothing was forced and the model was left as it is.
bool vzCarChooser::ReleaseForcedCar() {
    if (forced == -1) return false;
    forced = -1;
    if (carIndex >= 0 && carIndex < static_cast<int32_t>(cars.size()))
        ShowCar(cars[static_cast<size_t>(carIndex)], skin);
    else
        ShowCar(-1, 0);
    return true;
}

void vzCarChooser::RenderPreview(float frameTime) {
    // Turning: a drag from inside the preview turns the car by the square of the motion; left
    // alone it turns one radian a second.
    const vzVec2 c = widgetinput::Cursor();
    // The top 30 units of the preview do not start a drag.
    const vzRect grab{previewX, previewY + 30.0f, previewX + previewWidth, previewY + previewHeight};
    // The cursor's place matters only at the press: once started, the drag goes on outside the
    // preview until the button is let go.
    if (widgetinput::Pressed(kWidgetMouse1) && grab.Contains(c)) dragging = 1;
    if (widgetinput::Down(kWidgetMouse1) && dragging != 0) {
        const float dx = Engine().input != nullptr ? Engine().input->GetMouseDelta().x : 0.0f;
        // The sign is taken separately because the square loses it: a motion of 10 takes 0.1
        // radian off the angle, 20 takes 0.4, and -10 adds 0.1.
        angle -= (dx > 0.0f ? 1.0f : dx < 0.0f ? -1.0f : 0.0f) * dx * dx * 0.001f;
    } else {
        // Also reached while the button is held after a press outside the preview, so the car
        // keeps turning by itself then.
        dragging = 0;
        angle += frameTime;
    }
    vzVideo* video = Engine().video;
    if (video == nullptr || target == nullptr) return;
    // From here on there must be no early return: the pushed target, the depth buffer and the
    // scene are all undone at the end of the method.
    video->PushRenderTarget(target);
    video->SetDepthStencil(depth);
    video->BeginScene();
    // Cleared even when there is no car to draw, so the last car's picture does not stay in the
    // target.
    video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth | vzVideo::ClearStencil, vzColour{0, 0, 0, 0}, 1.0f, 0);
    // The 20-degree camera keeps its place; the car turns by `angle` about the vertical axis,
    // 8 below and 3.5 extents in front of it.
    camera.SetFOV(kPreviewFov);
    camera.SetViewport(vzIntRect{0, 0, static_cast<int32_t>(previewWidth), static_cast<int32_t>(previewHeight)});
    camera.Update();
    const vzVehicleDef* def = VehicleDefAt(shownDef);
    vzWorld* world = GameWorld();
    if (def != nullptr && model != nullptr) {
        if (world != nullptr) {
            // The camera has to be set up and updated before this point, as its view is handed to
            // the world here for the draw below.
            world->SetViewProjection(&camera);
            world->SetFrameConstants();
        }
        vzQuat spin;
        spin.RotateY(angle);
        vzMatrix turn;
        turn.FromQuat(spin);
        // The rotation is built first and the translation then written into the matrix's fourth
        // row. The distance grows with the car, so that large and small ones fill a similar part
        // of the picture: half extents of (2, 2, 1) have length 3 and put the car at z = -10.5.
        turn.m[3][0] = 0.0f;
        turn.m[3][1] = -8.0f;
        turn.m[3][2] = -kPreviewDistance * def->boxHalfExtents.Length();
        def->DrawPreview(world, turn, model.get());
    }
    // Outside the test for a car, so that the scene and the pushed target are closed on both
    // paths.
    video->EndScene();
    video->SetDepthStencil(nullptr);
    video->PopRenderTarget();
}

// -- Section base -------------------------------------------------------------------------------

vzString vzCarSection::CarTitle(int32_t definition) {
    const vzVehicleDef* car = VehicleDefAt(definition);
    if (car == nullptr) return {};
    // A key of 0 means the definition has no language text; that case and an empty text both fall
    // back to the definition's own name.
    const vzString text = car->nameKey != 0 ? WidgetText(car->nameKey) : vzString();
    return text.empty() ? car->name : text;
}

// The player's choice, even while another car is forced; for the car on show use the chooser's
// `shownDef`. Gives -1 when nothing valid is chosen, so callers must check before looking the
// definition up.
int32_t vzCarSection::CurrentDefinition() const {
    if (chooser == nullptr || chooser->carIndex < 0 || chooser->carIndex >= static_cast<int32_t>(chooser->cars.size()))
        return -1;
    return chooser->cars[static_cast<size_t>(chooser->carIndex)];
}

// Centres the title on x = 288, so the text must be set before its width is read. A width of 101
// gives 237.5, cut to 237 to keep the text on a whole unit.
void vzCarSection::ShowCarCaption(int32_t definition) {
    carCaption.label.SetText(CarTitle(definition));
    carCaption.placement.SetPosition(std::trunc(288.0f - carCaption.label.TextWidth() / 2.0f), 415.0f);
}

// The chooser ignores the request while a car is forced, so the caption then has to name the
// forced car and not the player's choice.
void vzCarSection::SelectCar(int32_t carIndex, int32_t skinIndex) {
    if (chooser == nullptr) return;
    chooser->SelectCar(carIndex, skinIndex);
    ShowCarCaption(chooser->forced != -1 ? chooser->shownDef : CurrentDefinition());
}

void vzCarSection::GetSelection(int32_t& carIndex, int32_t& skinIndex) const {
    carIndex = chooser != nullptr ? chooser->carIndex : -1;
    skinIndex = chooser != nullptr ? chooser->skin : -1;
}

// Goes round from the last car to the first and starts each car at skin 0. Setting the preview
// size to 0 makes Update grow the picture again for the new car.
void vzCarSection::NextCar() {
    if (holdCarKeys != 0 || chooser == nullptr || chooser->cars.empty()) return;
    const auto count = static_cast<int32_t>(chooser->cars.size());
    SelectCar((chooser->carIndex + 1 + count) % count, 0);
    previewWidthNow = previewHeightNow = 0.0f;
}

void vzCarSection::PreviousCar() {
    if (holdCarKeys != 0 || chooser == nullptr || chooser->cars.empty()) return;
    const auto count = static_cast<int32_t>(chooser->cars.size());
    // `count` is added because % keeps the sign in C++: from the first of three cars, (0 - 1 + 3)
    // % 3 is 2, the last one, where -1 % 3 would be -1.
    SelectCar((chooser->carIndex - 1 + count) % count, 0);
    previewWidthNow = previewHeightNow = 0.0f;
}

// Both names are put in upper case, so case does not matter. A name that is not in the list
// selects the first car; with an empty list the chooser's range check turns that call into
// nothing.
void vzCarSection::SelectByName(const vzString& carName, int32_t skinIndex) {
    if (chooser == nullptr) return;
    const vzString upper = carName.Upper();
    for (size_t i = 0; i < chooser->cars.size(); ++i) {
        if (VehicleDefAt(chooser->cars[i])->name.Upper() == upper) {
            SelectCar(static_cast<int32_t>(i), skinIndex);
            return;
        }
    }
    SelectCar(0, 0);
}

// Stores the player's choice and not a forced car, so a mission that imposes one does not
// overwrite the profile's selection.
void vzCarSection::StoreSelection(vzString& carName, int32_t& skinIndex) const {
    int32_t carIndex = -1;
    int32_t s = 0;
    GetSelection(carIndex, s);
    const int32_t def = CurrentDefinition();
    if (def < 0) return;  // no cars: the profile keeps its choice
    carName = VehicleDefAt(def)->name;
    skinIndex = s;
}

void vzCarSection::SetNavigation(bool enabled) {
    for (vzButton* b : {&nextButton, &previousButton}) {
        b->label.SetColour(enabled ? ColourWhite : kGrey);
        b->SetEnabled(enabled ? 1 : 0);
    }
}

// The caption is taken from `shownDef` because CurrentDefinition still gives the player's own car.
// The buttons and caption are set even if ForceCar reports no change, so repeated calls are
// harmless.
void vzCarSection::ForceCarUI(int32_t hash, int32_t skinIndex) {
    if (chooser == nullptr) return;
    chooser->ForceCar(hash, skinIndex);
    SetNavigation(false);
    ShowCarCaption(chooser->shownDef);
}

void vzCarSection::ReleaseCarUI() {
    if (chooser == nullptr) return;
    chooser->ReleaseForcedCar();
    SetNavigation(true);
    ShowCarCaption(CurrentDefinition());
}

// Makes one entry per car in the chooser's order, since `carIndex` indexes both `cars` and
// `entries`; a car with a single skin therefore gets an entry too, with an empty panel. It
// appends, so it is to be called once, after the chooser exists.
void vzCarSection::BuildEntries() {
    for (int32_t def : chooser->cars) {
        const vzVehicleDef& car = *VehicleDefAt(def);
        vzCarEntry entry;
        entry.skinCount = CarSkinCount(car);
        entry.panel = std::make_unique<vzNewPanel>();
        entry.panel->border = 0;
        entry.panel->sprite.SetVisible(0);
        // The last gap is taken off: four skins give 4 * 25 - 10 = 90, which is where the fourth
        // button, starting at 75 and 15 wide, ends.
        entry.panel->SetSize(std::max(static_cast<float>(entry.skinCount) * kSkinPitch - 10.0f, 0.0f), kSkinSize);
        if (entry.skinCount > 1) {
            for (int32_t k = 0; k < entry.skinCount; ++k) {
                auto button = std::make_unique<vzButton>();
                button->placement.SetPosition(kSkinPitch * static_cast<float>(k), 0.0f);
                button->placement.SetSize(kSkinSize, kSkinSize);
                // The skin's swatch: the definition's skin texture, loaded again for the button
                // (the definition keeps its own).
                if (static_cast<size_t>(k) < car.skins.size() && car.skins[static_cast<size_t>(k)].texture != nullptr)
                    button->sprite.LoadTexture(car.skins[static_cast<size_t>(k)].texture->name);
                button->SetOwner(owner);
                // The panel gets a plain pointer and the entry keeps ownership. The buttons live
                // on the heap, so these pointers stay good when the entry is moved into `entries`.
                entry.panel->AddItem(button.get());
                entry.skinButtons.push_back(std::move(button));
            }
        }
        entries.push_back(std::move(entry));
    }
}

// -- Single-player section ----------------------------------------------------------------------

vzSoloCarSection::vzSoloCarSection(vzNewSelectMenu* menu) : vzCarSection(menu) {
    // Must come before BuildEntries, which walks the chooser's cars.
    chooser = std::make_unique<vzCarChooser>(kPreviewWidth, kPreviewHeight);
    vzFont* font = GameFontOfSize(15);
    panel.border = 0;
    panel.sprite.SetVisible(0);
    panel.SetPosition(panelX, panelY);
    panel.SetSize(500.0f, 750.0f);
    if (owner != nullptr) owner->AddItem(&panel);

    MakeTextButton(startButton, WidgetText(kTextStart), font, 317.0f, 551.0f, 100.0f, 30.0f);
    // Centres the caption in the button's width of 100: a text 41 wide starts at 29.5, cut to 29.
    startButton.label.offsetX = std::trunc(50.0f - startButton.label.TextWidth() / 2.0f);
    startButton.SetOwner(owner);
    MakeTextButton(optionButton, vzString(), font, 200.0f, 480.0f, 150.0f, 40.0f);
    // The two lines start empty; SetOption writes their words once the mission is known.
    optionButton.SetLineText(0, vzString());
    optionButton.SetLineText(1, vzString());
    for (vzLabel& line : optionButton.lines) line.SetFont(font);
    optionButton.SetOwner(owner);
    panel.AddItem(&optionButton);
    panel.AddItem(&startButton);
    MakeTextButton(previousButton, WidgetText(kTextPrevious), font, 177.0f, 405.0f, 30.0f, 30.0f);
    MakeTextButton(nextButton, WidgetText(kTextNext), font, 361.0f, 405.0f, 30.0f, 30.0f);
    previousButton.SetOwner(owner);
    nextButton.SetOwner(owner);
    panel.AddItem(&previousButton);
    panel.AddItem(&nextButton);

    carCaption.placement.SetPosition(288.0f, 415.0f);
    carCaption.placement.SetSize(100.0f, 30.0f);
    carCaption.sprite.SetVisible(0);
    carCaption.label.SetFont(font);
    panel.AddItem(&carCaption);

    BuildEntries();

    nameCaption.label.SetFont(font);
    nameCaption.label.SetText(WidgetText(kTextName));
    nameCaption.placement.SetPosition(10.0f, 105.0f);
    nameCaption.placement.SetSize(120.0f, 30.0f);
    nameCaption.sprite.SetVisible(0);
    nameCaption.label.SetPosition({0.0f, 0.0f}, 30.0f);
    panel.AddItem(&nameCaption);

    nameField.sprite.SetVisible(0);
    nameField.label.SetFont(font);
    nameField.placement.SetPosition(0.0f, 105.0f);
    nameField.placement.SetSize(400.0f, 30.0f);
    nameField.label.SetColour(ColourWhite);
    // The typed name starts 18 units after the caption's text, so the caption's font and text must
    // be set before this line: a caption 60 wide puts it at 78.
    nameField.label.SetPosition({nameCaption.label.TextWidth() + 18.0f, 0.0f}, 30.0f);
    nameField.maxWidth = 110.0f;
    nameField.SetOwner(owner);
    nameCaption.AddLinked(&nameField);
    panel.AddItem(&nameField);
}

vzSoloCarSection::~vzSoloCarSection() {
    // The menu was given a pointer to this member panel, so it must be taken out before the
    // section's members are destroyed.
    if (owner != nullptr) owner->RemoveItem(&panel);
}

void vzSoloCarSection::Enter() {
    panel.SetPosition(300.0f, 0.0f);
    previewWidthNow = previewHeightNow = 0.0f;
}

// `optionOn` keeps the player's wish even when the mission's record rules the option out: the
// button then shows off and is disabled, and the wish shows again when RefreshOption runs for a
// mission that allows it.
void vzSoloCarSection::SetOption(uint8_t on) {
    optionOn = on;
    const vzMissionRecord* record =
        owner != nullptr && owner->missionPage != nullptr ? owner->missionPage->RecordFor(Profile().progress) : nullptr;
    if (record != nullptr && record->noOption != 0) {
        optionButton.colour = NamedColours[kColourLightGrey];
        optionButton.SetEnabled(0);
        optionButton.SetLineText(0, WidgetText(kTextOptionOff));
    } else {
        optionButton.colour = ColourWhite;
        optionButton.SetEnabled(1);
        optionButton.SetLineText(0, WidgetText(on != 0 ? kTextOptionOn : kTextOptionOff));
    }
    optionButton.SetLineText(1, WidgetText(kTextOption));
}

// To be run when the progress changes: it applies the stored option to the new mission's record,
// then forces or releases the car. A hash of 0 in the record means the mission imposes no car.
void vzSoloCarSection::RefreshOption() {
    SetOption(optionOn);
    const vzMissionRecord* record =
        owner != nullptr && owner->missionPage != nullptr ? owner->missionPage->RecordFor(Profile().progress) : nullptr;
    // Without a record nothing is imposed.
    if (record != nullptr && record->carHash[0] != 0) {
        ForceCarUI(record->carHash[0], record->carSkin[0]);
    } else if (chooser != nullptr && chooser->forced != -1) {
        ReleaseCarUI();
    }
}

void vzSoloCarSection::Input(vzWidgetContext& context) {
    // The skin buttons get input only while the player's own car is on show; Render draws them
    // under the same condition.
    if (chooser != nullptr && chooser->forced == -1 && chooser->carIndex >= 0 &&
        chooser->carIndex < static_cast<int32_t>(entries.size()))
        entries[static_cast<size_t>(chooser->carIndex)].panel->HandleInput(context);
    nameCaption.label.SetPulse(0);
    // While the name field is on top of the widget stack its caption does not pulse; otherwise
    // pointing at either one makes both pulse.
    if (context.stack != nullptr && context.stack->Top() != &nameField) {
        const bool over = nameField.mouse.inside != 0 || nameCaption.mouse.inside != 0;
        nameCaption.label.SetPulse(over ? 1 : 0);
        nameField.label.SetPulse(over ? 1 : 0);
    }
}

void vzSoloCarSection::Update(float frameTime) {
    if (chooser != nullptr) {
        // Uses the rectangle worked out by the previous Update, as this frame's is computed
        // further down.
        chooser->SetPreviewOrigin(previewRect.left, previewRect.top);
        chooser->RenderPreview(frameTime);
    }
    // Aims at 298 but stops at 300: an easing step aimed at 300 itself would only creep towards
    // it. From 400 with a frame time of 0.05 the step is half the way, to 349. The cap at 1 keeps
    // a long frame from overshooting.
    const float x = panel.placement.x + (298.0f - panel.placement.x) * std::min(frameTime * 10.0f, 1.0f);
    panel.SetPosition(std::max(x, 300.0f), panel.placement.y);
    // The preview grows only once the panel is within 5 units of its resting place.
    if (std::fabs(panel.placement.x - 300.0f) < 5.0f) {
        if (previewWidthNow < kPreviewWidth) {
            const float t = std::min(frameTime * 8.0f, 1.0f);
            previewWidthNow += (kPreviewWidth - previewWidthNow) * t;
            previewHeightNow += (kPreviewHeight - previewHeightNow) * t;
        }
        const vzVec2 sp = panel.placement.GetScreenPosition();
        // The rectangle is built around the centre of the full-size preview, so the picture opens
        // outwards from its middle.
        const float cx = sp.x + 20.0f + kPreviewWidth / 2.0f;
        const float cy = sp.y + 210.0f + kPreviewHeight / 2.0f;
        previewRect = vzRect{cx - previewWidthNow / 2.0f, cy - previewHeightNow / 2.0f, cx + previewWidthNow / 2.0f,
                             cy + previewHeightNow / 2.0f};
    }
}

void vzSoloCarSection::Render(vzWidgetContext& context) {
    vzSpriteRenderer* sprites = Engine().spriteRenderer;
    if (sprites == nullptr) return;
    // `shownDef` makes the statistics follow the car in the preview, a forced one included.
    DrawCarInfo(panel.placement.GetViewPosition(), chooser != nullptr ? chooser->shownDef : -1);
    if (chooser != nullptr && chooser->target != nullptr)
        sprites->DrawSpriteStretched(chooser->target, vzTexture::FullRect(*chooser->target), previewRect, ColourWhite,
                                     SpriteShaderAlpha);
    if (chooser != nullptr && chooser->forced == -1 && chooser->carIndex >= 0 &&
        chooser->carIndex < static_cast<int32_t>(entries.size())) {
        vzNewPanel& entryPanel = *entries[static_cast<size_t>(chooser->carIndex)].panel;
        entryPanel.Render(context);
        const vzVec2 sp = panel.placement.GetScreenPosition();
        // Aligned to the right: whatever the number of skins, the panel ends 15 units inside the
        // full-size preview's right edge and starts 5 below its top.
        entryPanel.SetPosition(sp.x + 20.0f + kPreviewWidth - entryPanel.placement.width - 15.0f, sp.y + 215.0f);
    }
}
