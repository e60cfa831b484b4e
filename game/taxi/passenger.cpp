// The passenger: construction, the fare rules, hailing, riding, paying, leaving, contacts and the
// mirrored decisions. Drawing lives in passenger_render.cpp.
#include "game/taxi/passenger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "engine/render/animation.h"
#include "engine/render/model_instance.h"
#include "engine/render/skeleton.h"
#include "engine/render/skinned_mesh.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/effects/detector.h"
#include "game/effects/entity_messages.h"
#include "game/script/trigger.h"
#include "game/taxi/move_set.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_payloads.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"
#include "game/vehicles/car_math.h"

namespace {

constexpr uint32_t kBoxCategory = 4;
constexpr uint32_t kBoxCollide = 515;  // the world, passengers' boxes, cars
constexpr uint32_t kCarCategory = 0x200;

bool Finite(float f) { return std::isfinite(f); }

// Drops p onto the line through a and b, then clamps the foot to the segment. With a at x 0, b at
// x 10 and p at x 12, z 5, t is 1.2, clamped to 1, so the nearest point is b and the distance
// about 5.39. A segment of zero length uses a itself, which avoids dividing by zero. Pass null for
// nearest when the point is not wanted.
float PointSegmentDistance(const vzVec3& p, const vzVec3& a, const vzVec3& b, vzVec3* nearest) {
    const vzVec3 ab = b - a;
    const float len = ab.LengthSquared();
    float t = len > 0.0f ? vzVec3::Dot(p - a, ab) / len : 0.0f;
    t = Clamp(t, 0.0f, 1.0f);
    const vzVec3 q = a + ab * t;
    if (nearest != nullptr) *nearest = q;
    return (p - q).Length();
}

vzGameMLP* Game() { return GameModule(); }

// The definition's "PASSENGER" dummy: its first point is the seat, its second the door outside.
const vzVec3& SeatPoint(const vzVehicleDef* def) { return def->passengerStart; }
const vzVec3& DoorPoint(const vzVehicleDef* def) { return def->passengerEnd; }

// Without a game module the answer is true, so the passenger still takes its own decisions.
bool RunsScripts() {
    vzGameMLP* game = Game();
    return game == nullptr || game->RunsScripts();
}

// The fall sounds and the event sounds play at the in-game effects volume.
void PlayAt(const vzString& name, const vzVec3& at, float maxDistance) {
    if (vzAudio* audio = Audio()) audio->PlaySound3D(name, at, 100.0f, maxDistance, EffectsVolume(), nullptr);
}

// The list of event sound files, shared by all passengers and refilled on every use.
std::vector<vzString>& EventSoundFiles() {
    static std::vector<vzString> files;
    return files;
}

// Keeps the trailing backslash, so the result can be put straight before a file name:
// "Voices\Hi*.WAV" gives "Voices\". A pattern without a backslash gives an empty prefix.
vzString FolderOf(const vzString& pattern) {
    const int32_t slash = pattern.FindLastChar(u'\\');
    return slash >= 0 ? pattern.Mid(0, slash + 1) : vzString();
}

}  // namespace

const std::vector<vzString>& PassengerEventSoundFiles(const vzString& pattern) {
    std::vector<vzString>& files = EventSoundFiles();
    files.clear();
    // The pattern comes from the mission: one that leaves the data folder finds nothing.
    if (pattern.empty() || !MissionFileNameAllowed(pattern, "event sound")) return files;
    // The found names are joined to the pattern's own folder again before they are stored. The
    // caller has to pick its file before the next call, which clears the same list.
    const vzString prefix = FolderOf(pattern);
    for (const vzString& file : FindFiles(pattern)) files.push_back(prefix + file);
    return files;
}

// ---------------------------------------------------------------------------------------------
// The fare rules

float vzFareState::TimeFactor() const {
    // Equal limits would divide by zero: the fare is whole up to the limit and nothing after.
    if (maxTime == minTime) return elapsed < minTime ? 1.0f : (elapsed > minTime ? 0.0f : 1.0f);
    // With minTime 60, maxTime 120 and elapsed 75, t is 0.25 and the factor 0.75. Before minTime t
    // is negative and the factor stays at 1; past maxTime it is held at 0.
    const float t = (elapsed - minTime) / (maxTime - minTime);
    if (t < 0.0f) return 1.0f;
    return 1.0f - std::min(t, 1.0f);
}

// Happiness above 1 is a reserve. With the default start of 2 a passenger can lose a whole point
// before the rating drops below the time factor. Negative happiness gives a negative rating, which
// Ride treats like zero.
float vzFareState::Rating() const { return happiness <= 1.0f ? TimeFactor() * happiness : TimeFactor(); }

float vzFareState::FarePreview() const {
    // A happiness that is not a number counts as 1 here, so the preview then depends on time
    // alone.
    const float r = std::isnan(happiness) ? 1.0f : std::min(happiness, 1.0f);
    // Stretches the ratings from one third to 1 over the whole fare range. A rating of two thirds
    // gives x = 0.5, so fares of 10 to 50 preview as 30, while Fare pays about 36.7 for the same
    // rating because it scales from zero.
    const float x = (TimeFactor() * r - 0.33333334f) * 1.5f;
    if (x < 0.0f) return minFare;
    return minFare + std::min(x, 1.0f) * (maxFare - minFare);
}

float vzFareState::Fare(int32_t& band) const {
    // The clamp keeps the payment between minFare and maxFare. With a time factor of 0.5 and
    // happiness 1.4, r is 0.5: band 1 and a fare halfway between the two.
    const float r = Clamp(TimeFactor() * std::min(happiness, 1.0f), 0.0f, 1.0f);
    // PayPlayerFare adds the band to an event index and to a text number, so it has to stay within
    // 0 to 2.
    band = r >= 0.66f ? 0 : (r >= 0.33f ? 1 : 2);
    return minFare + r * (maxFare - minFare);
}

// ---------------------------------------------------------------------------------------------
// Construction

vzPassenger::vzPassenger(const vzString& pedFolder, int32_t skin) : folder(pedFolder) {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzPassengerDamage, OnPassengerDamage);
    VZ_ON(msg::vzPassengerAIData, OnPassengerAIData);
    VZ_ON(msg::vzPassengerData, OnPassengerData);
    VZ_ON(msg::vzOrientation, OnOrientation);
    VZ_ON(msg::vzKickMessage, OnKick);
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzPassengerUpdate, OnPassengerUpdate);
    VZ_ON(msg::vzUpdate, Update);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzPassengerEnter, OnPassengerEnter);
    VZ_ON(msg::vzRender, Render);
    VZ_ON(msg::vzContact, OnContact);
    VZ_ON(msg::vzDamageMessage, OnDamage);
    VZ_ON(msg::vzPassengerSwitch, OnPassengerSwitch);
    VZ_ON(msg::vzPassengerLeave, OnPassengerLeave);

    vzWorld* world = GameWorld();
    moneySign = std::make_unique<vzModelInstance>(u"Currency.VZM", vzString());
    if (world != nullptr) moneySign->SetParent(world);

    // The skin: "_" + the name of the skin file at the skin number (taken non-negative).
    std::vector<vzString> skins;
    CollectFiles(skins, folder + u"\\C*.VZT", false, true);
    vzString suffix;
    if (!skins.empty()) {
        const int32_t count = static_cast<int32_t>(skins.size());
        // The remainder of a negative number is negative in C++, so count is added before the
        // second remainder. Skin -1 with three files gives -1, then 2, and picks the last file.
        const int32_t index = ((skin % count) + count) % count;
        const vzString& file = skins[static_cast<size_t>(index)];
        // Cuts the four characters of the extension, so "C2.VZT" becomes the suffix "_C2". A name
        // of four characters or fewer is used whole.
        suffix = u"_" + (file.Length() > 4 ? file.Mid(0, file.Length() - 4) : file);
    }
    vzVideo* video = Engine().video;
    const vzString modelName = folder + u"\\Body.VZM";
    // Without a video, or without the hardware vertex processing flag, the skinned instance is
    // built. Both kinds are held through the same base pointer, so the rest of the class does not
    // care which one it has.
    if (video != nullptr && (video->flags & vzVideo::FlagHardwareVertexProcessing) != 0)
        model = std::make_unique<vzModelInstance>(modelName, suffix);
    else
        model = std::make_unique<vzSkinnedModelInstance>(modelName, suffix);
    if (world != nullptr) model->SetParent(world);
    skeleton = std::make_unique<vzSkeleton>(folder + u"\\Body.VZSK", model.get());
    wave = std::make_unique<vzAnimation>(folder + u"\\Wave.VZA", true);
    walk = std::make_unique<vzAnimation>(folder + u"\\PassengerWalk.VZA", true);
    getIn = std::make_unique<vzAnimation>(folder + u"\\GetIn.VZA", true);
    getOut = std::make_unique<vzAnimation>(folder + u"\\GetOut.VZA", true);
    idle = wave.get();
    // The skeleton gets plain pointers while the passenger keeps ownership, and idle borrows wave
    // in the same way. The animations must therefore live as long as the skeleton uses them.
    for (vzAnimation* a : {wave.get(), walk.get(), getIn.get(), getOut.get()}) skeleton->AddAnimation(a);

    boundsCentre = model->box.centre;
    boundsHalf = model->box.halfExtents;
    // The collision box is the model's bounds at PassengerScale. The unscaled bounds are kept as
    // well, because SetPosition works out its shift from them.
    box = std::make_unique<vzGeomBox>(boundsHalf * PassengerScale);
    box->SetOwner(this);
    box->SetCategoryBits(kBoxCategory);
    box->SetCollideBits(kBoxCollide);
    // Without a body of its own the box is still tested against the world and the cars.
    box->flags |= vzGeom::Active;
    boxOffset = boundsCentre * PassengerScale;

    if (video != nullptr) {
        hudFrame.reset(video->GetTexture(u"hud1.VZT"));
        hudGauge.reset(video->GetTexture(u"hud2.VZT"));
        iconWaiting.reset(video->GetTexture(u"Passenger.VZT"));
        iconRiding.reset(video->GetTexture(u"Passenger2.VZT"));
    }
    PlayLoop(wave.get(), -1);

    vzPhysicsWorld* physics = GamePhysics();
    // The ragdoll exists only with a physics world and a root bone, so later uses test the pointer
    // first. The parts are built, then placed from the bone matrices, and only then joined by the
    // move set.
    if (physics != nullptr && skeleton->RootBone() != nullptr) {
        ragdoll = std::make_unique<vzRagdoll>(physics, this);
        ragdoll->BuildRagdoll(*skeleton->RootBone());
        ragdoll->SyncRagdoll(0.0f, ragdollTime, inRange != 0, skeleton->BoneMatrices(), position, rotation);
        vzMoveSet moveSet;
        moveSet.LoadSetup(folder + u".VZC");
        ragdoll->MakeJoints(moveSet);
    }

    for (const vzString& file : FindFiles(folder + u"\\Fall*.WAV")) fallSounds.push_back(folder + u"\\" + file);
    // Keeps the list from being empty after construction, even if the folder has no matching file.
    if (fallSounds.empty()) fallSounds.push_back(folder + u"\\Fall.WAV");
}

vzPassenger::~vzPassenger() {
    // The ragdoll was given this passenger as its owner, so it goes while the passenger is still
    // whole. The box likewise leaves its space before it is freed.
    ragdoll.reset();
    if (box) box->RemoveFromSpace();
    box.reset();
    // The skeleton holds the model's variables: it goes first.
    skeleton.reset();
    model.reset();
}

vzVec3 vzPassenger::BoxPosition() const { return box->GetPosition(); }
vzQuat vzPassenger::BoxRotation() const { return box->GetOrientation(); }

void vzPassenger::SetPosition(const vzVec3& point) {
    // Shifts the placement so that the bottom centre of the model's bounds comes to the given
    // point. With a centre at y 9 and a half height of 10 the bottom lies at -1, so the box is
    // raised by 1 times PassengerScale. The shift is turned by the box's present orientation, so a
    // new rotation has to be set before the position.
    const vzVec3 local = vzVec3{-boundsCentre.x, -boundsCentre.y + boundsHalf.y, -boundsCentre.z} * PassengerScale;
    const vzVec3 at = point + carmath::Rotate(local, box->GetOrientation());
    box->SetPosition(at);
    // The drawn position is set along with the box, so Update has no gap left to ease over.
    position = at;
}

void vzPassenger::SetRotation(const vzQuat& q) {
    box->SetOrientation(q);
    rotation = q;
}

// ---------------------------------------------------------------------------------------------
// Helpers

vzCar* vzPassenger::Car() const { return car != 0 && scene != nullptr ? FindCar(scene, car) : nullptr; }

vzCar* vzPassenger::LocalPlayerCar() const {
    vzPlayer* player = LocalPlayer();
    return player != nullptr ? player->GetCar() : nullptr;
}

bool vzPassenger::InLocalPlayerCar() const {
    const vzCar* local = LocalPlayerCar();
    return local != nullptr && car != 0 && local->id == car;
}

vzVec3 vzPassenger::DestinationPosition() const {
    vzOrientation o;
    QueryOrientation(scene, destination, o);
    return o.position;
}

float vzPassenger::GetInLength() const { return getIn->GetLength(false); }
float vzPassenger::GetOutLength() const { return getOut->GetLength(false); }

// Sends the value to the clients first, then runs the same handler here with flags 0, which the
// handlers require. The handler has finished when this returns, so car and active may have changed
// and callers must read them again.
void vzPassenger::Decide(int32_t messageId, int32_t value) {
    uint8_t wire[4];
    WriteInt32LE(wire, value);
    vzGameMLP* game = Game();
    if (game != nullptr && game->netServerRouter != nullptr) game->netServerRouter->Send(id, messageId, wire, 4, 0);
    HandleMessage(messageId, wire, 4, 0);
}

void vzPassenger::PlayFallSound() {
    if (fallSounds.empty()) return;
    PlayAt(fallSounds[static_cast<size_t>(vzRand()) % fallSounds.size()], position, 1000.0f);
}

void vzPassenger::PlayLoop(vzAnimation* animation, int32_t loops) {
    if (animation == nullptr || skeleton == nullptr) return;
    // Asking for the animation that is already current does nothing, so Hail can call this on
    // every update without restarting the walk or the wave.
    if (skeleton->GetCurrentAnimation() == animation) return;
    skeleton->PlayAnimation(animation, 0.0f, loops, 0.25f, 1.0f);
}

// silent drops the message and the sound, while showText decides about the banner separately; -1
// in the entry means there is none. The result tells whether the entry lists any targets, and
// callers use false to fall back to another list. A listed target that is not in the scene is
// passed over.
bool vzPassenger::FireEvent(PassengerEvent& entry, bool silent, bool showText) {
    vzGameMLP* game = Game();
    vzScriptGame* scriptGame = game != nullptr ? game->scriptGame : nullptr;
    if (!silent) {
        if (entry.message != -1 && scriptGame != nullptr) scriptGame->ShowMessage(0, entry.message);
        const std::vector<vzString>& files = PassengerEventSoundFiles(entry.soundPattern);
        if (!files.empty()) PlayAt(files[static_cast<size_t>(vzRand()) % files.size()], box->GetPosition(), 500.0f);
    }
    if (showText && entry.displayText != -1 && scriptGame != nullptr) {
        const vzString* text = vzLanguages::Instance().Get(entry.displayText);
        scriptGame->bannerText = text != nullptr ? *text : vzString();
        scriptGame->bannerScale = 1.0f;
    }
    if (entry.targets.empty()) return false;
    for (int32_t target : entry.targets) {
        vzObject* node = scene != nullptr ? scene->Find(target) : nullptr;
        if (node == nullptr) continue;
        // Each target gets a fresh copy of the id, so a node that writes to the payload cannot
        // change what the next one receives.
        int32_t activator = id;
        node->HandleMessage(msg::vzTriggerMessage.id, &activator, 4, 0);
    }
    return true;
}

void vzPassenger::FireOutcome(int32_t type) {
    // The fallback is fired silently because the first call has already shown the message and
    // played the voice. Its banner text is still wanted.
    if (!FireEvent(events.entries[type], false, true)) FireEvent(failedTargets, true, true);
}

// Starts the way out but leaves car set: Ride goes on placing the passenger between seat and door
// until Update has run the door down and clears the handle. The car's own passenger slot is
// emptied at once.
void vzPassenger::EndRide() {
    active = 0;
    doorProgress = 1.0f;
    doorDirection = -1;
    if (vzCar* c = Car()) c->SetPassenger(0, GetOutLength());
    PlayLoop(getOut.get(), 1);
}

vzCar* vzPassenger::BestCar(bool hailing, float& best, bool& bestSlow) const {
    vzCar* candidate = nullptr;
    // With no candidate this distance stays, and it is far beyond the limit GiveUp tests.
    best = 1e11f;
    bestSlow = false;
    const vzVec3 at = box->GetPosition();
    for (vzPlayer* player : LivePlayers()) {
        vzCar* c = player->GetCar();
        if (c == nullptr || c->scene != scene || c->passenger != 0 || c->health == 0.0f) continue;
        if (hailing && c->fuel <= 0.0f) continue;
        // A fare does not switch into a taxi whose driver has stopped for good (a rival that gave
        // up its fare): nobody would drive it on, and once the fare tired of standing there too it
        // would switch back, and so on between the two standing taxis.
        if (!hailing) {
            const vzDriver* driver = player->GetDriver();
            if (driver != nullptr && !driver->active) continue;
        }
        const vzVec3 door = c->LocalToWorld(DoorPoint(c->definition));
        const float d2 = (door - at).LengthSquared();
        const bool slow = c->GetVelocity().LengthSquared() < kHailSpeedSq;
        // A nearer car replaces the candidate whatever its speed. A farther one does so only if it
        // is slow and the candidate is not, so a stopped taxi down the road beats a fast one
        // passing close by.
        if (d2 < best || (slow && !bestSlow)) {
            candidate = c;
            best = d2;
            bestSlow = slow;
        }
    }
    return candidate;
}

void vzPassenger::GiveUp() {
    // The order matters: a ride whose time has run out ends even if another taxi is near. A switch
    // comes next, and only then is the passenger mad or, in another driver's car, soothed.
    if (TimeFactor() <= 0.0f) {
        Decide(msg::vzPassengerLeave.id, kLeaveTimeout);
        return;
    }
    float best = 0.0f;
    bool slow = false;
    vzCar* other = BestCar(false, best, slow);
    // The distance is squared, so the other taxi's door must be within 200 units. The present car
    // is passed over by BestCar while its passenger slot is filled.
    if (other != nullptr && best < 40000.0f && other->id != 0) {
        Decide(msg::vzPassengerSwitch.id, other->id);
        return;
    }
    vzGameMLP* game = Game();
    if (InLocalPlayerCar() || (game != nullptr && game->IsNetworkClient())) {
        Decide(msg::vzPassengerLeave.id, kLeaveMad);
        return;
    }
    vzCar* c = Car();
    // In another driver's car the ride ends here only when that car is wrecked or a ghost.
    if (c != nullptr && (c->health == 0.0f || c->ghost != 0)) {
        FireOutcome(kEventFailedEnemy);
        EndRide();
    } else {
        // Lifts the rating so that the ride can go on: happiness of -0.05 becomes 0.2, and the
        // time factor is known to be above zero here. If the sum is still not positive, Ride calls
        // this again on its next update.
        happiness += 0.25f;
    }
}

void vzPassenger::PayPlayerFare() {
    int32_t band = 0;
    const float fare = Fare().Fare(band);
    carmsg::GiveCash give{fare, car};
    if (vzObject* drop = scene != nullptr ? scene->Find(destination) : nullptr)
        drop->HandleMessage(msg::vzGiveCash.id, &give, static_cast<int32_t>(sizeof(give)), 0);
    // The text is left out because the banner with the fare is written just below. When the band's
    // event has no targets, the list the drop-off filled in OnSceneAdd is fired instead.
    if (!FireEvent(events.entries[kEventPlayerDeliver0 + band], false, false)) FireEvent(deliveredTargets, true, false);
    vzGameMLP* game = Game();
    if (game != nullptr && game->scriptGame != nullptr) {
        const vzString* format = vzLanguages::Instance().Get(99105 + band);
        vzString text;
        if (format != nullptr) FormatStringWide(text, *format, static_cast<double>(fare));
        game->scriptGame->bannerText = text;
        game->scriptGame->bannerScale = 1.0f;
    }
    EndRide();
}

// Pays by the same rule as for the player, but the band goes unused: one event covers every
// quality of ride and no fare is shown. Through FireOutcome the fallback is the failure list, not
// the delivered one.
void vzPassenger::PayEnemyFare() {
    int32_t band = 0;
    const float fare = Fare().Fare(band);
    carmsg::GiveCash give{fare, car};
    if (vzObject* drop = scene != nullptr ? scene->Find(destination) : nullptr)
        drop->HandleMessage(msg::vzGiveCash.id, &give, static_cast<int32_t>(sizeof(give)), 0);
    FireOutcome(kEventEnemyDeliver);
    EndRide();
}

// ---------------------------------------------------------------------------------------------
// Update

void vzPassenger::Update(float* dtp) {
    if (dtp == nullptr) return;
    const float dt = *dtp;
    if (contactPush != vzVec3{} || contactStops) {
        const vzVec3 pushed = box->GetPosition() + contactPush;
        // A push that is not finite is dropped, so a bad contact cannot put the box at an invalid
        // place.
        if (std::isfinite(pushed.x) && std::isfinite(pushed.y) && std::isfinite(pushed.z)) box->SetPosition(pushed);
        // Touching the world clears the velocity; otherwise gravity would go on building up speed
        // while the passenger stands on the ground. The drawn position then keeps easing toward
        // the box, whereas after other contacts it jumps to it.
        if (contactStops)
            velocity = {};
        else
            position = box->GetPosition();
        contactPush = {};
        contactStops = 0;
    }
    if (inRange) skeleton->Update(dt);
    syncWindow -= dt;
    // A hit opens this window, and while it lasts the host sends the pose about every quarter of a
    // second.
    if (syncWindow > 0.0f) {
        syncTimer += dt;
        if (syncTimer > 0.25f) {
            vzGameMLP* game = Game();
            if (game != nullptr && game->IsNetworkHost()) {
                uint8_t wire[kPassengerUpdateBytes];
                const vzVec3 p = box->GetPosition();
                const vzQuat q = box->GetOrientation();
                // The order of these eight values is the wire format that OnPassengerUpdate reads
                // back. Each float travels as its bit pattern in little-endian order, so a change
                // here needs the same change there.
                const float values[8] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w, ragdollTime};
                for (int32_t i = 0; i < 8; ++i) {
                    int32_t bits;
                    std::memcpy(&bits, &values[i], 4);
                    WriteInt32LE(wire + 4 * i, bits);
                }
                game->netServerRouter->Send(id, msg::vzPassengerUpdate.id, wire, kPassengerUpdateBytes, 0);
            }
            syncTimer = 0.0f;
        }
    } else {
        syncTimer = 0.0f;
    }
    moneyRotation.RotateAxisAngle({0.0f, 1.0f, 0.0f}, dt * 4.0f);
    if (ragdoll) ragdoll->SyncRagdoll(dt, ragdollTime, inRange != 0, skeleton->BoneMatrices(), position, rotation);
    ragdollTime -= dt;
    // While the ragdoll lasts, the update ends inside this block: the door, hailing, the ride's
    // clock and the unseen timer all stand still.
    if (ragdollTime > 0.0f) {
        box->Disable();
        if (ragdoll && !ragdoll->parts.empty()) {
            // The box follows the root part; the body is drawn where the box is.
            const vzVec3 root = ragdoll->parts[0].body->GetPosition();
            if (Finite(root.x) && Finite(root.y) && Finite(root.z)) SetPosition(root);
        }
        return;
    }
    box->Enable();
    // A passenger whose ride is over is removed once it has been out of sight for more than three
    // seconds on end. Being seen again starts the count anew, so it does not vanish in view.
    if (!active) {
        if (visible) {
            unseenTimer = 0.0f;
        } else {
            unseenTimer += dt;
            if (unseenTimer > 3.0f) {
                vzObject::Destroy(this);
                return;
            }
        }
    }
    if (!inRange) {
        box->Disable();
    } else if (car == 0) {
        velocity.y -= dt * kGravity;
        box->SetPosition(box->GetPosition() + velocity * dt);
        // What is drawn trails the box to smooth its steps. With dt 0.02 each update closes a
        // tenth of the remaining gap.
        position = vzVec3::Lerp(position, box->GetPosition(), dt * 5.0f);
        rotation = SlerpClamped(rotation, box->GetOrientation(), dt * 5.0f);
    }
    // The door.
    if (doorDirection == -1) {
        const float length = GetOutLength();
        // doorProgress runs from 1 at the seat to 0 at the door over the length of the animation.
        // With a length of 2 seconds and dt 0.02 it falls by 0.01 per update. An animation without
        // length finishes at once.
        doorProgress -= length > 0.0f ? dt / length : 1.0f;
        // A kicked passenger is let go at the halfway point, after 1 of those 2 seconds, and drops
        // into the ragdoll. The car handle is cleared here, which frees the box to fall by itself.
        if (doorProgress <= (kicked ? 0.5f : 0.0f)) {
            doorProgress = 0.0f;
            doorDirection = 0;
            car = 0;
            PlayLoop(idle, -1);
            if (kicked) {
                ragdollTime = kRagdollTime;
                PlayFallSound();
            }
        }
    } else if (doorDirection == 1) {
        const float length = GetInLength();
        doorProgress += length > 0.0f ? dt / length : 1.0f;
        if (doorProgress >= 1.0f) {
            doorProgress = 1.0f;
            doorDirection = 0;
        }
    }
    if (car != 0)
        box->Disable();
    else
        box->Enable();
    if (active && car == 0) Hail(dt);
    // Ride also runs after the fare has ended, because the passenger must keep moving with the car
    // while it gets out.
    if (car != 0 && Car() != nullptr) Ride(dt);
}

void vzPassenger::Hail(float dt) {
    float best = 0.0f;
    bool bestSlow = false;
    vzCar* c = BestCar(true, best, bestSlow);
    if (c == nullptr) {
        PlayLoop(wave.get(), -1);
        return;
    }
    const vzVehicleDef* def = c->definition;
    const vzVec3 centre = def->boxCentre;
    const vzVec3 half = def->boxHalfExtents;
    const vzVec3 doorLocal = DoorPoint(def);
    // The walk goes round a rectangle wider than the car by the gap between its side and the door
    // point. With half sizes 10 and 25, the centre at 0 and the door at x 16, w is 6 and the
    // rectangle has half sizes 16 and 31, so its side runs through the door point.
    const float w = std::fabs(doorLocal.x - centre.x) - half.x;
    const float hx = half.x + w;
    const float hz = half.z + w;
    vzVec3 corners[4] = {{centre.x - hx, centre.y, centre.z - hz},
                         {centre.x - hx, centre.y, centre.z + hz},
                         {centre.x + hx, centre.y, centre.z + hz},
                         {centre.x + hx, centre.y, centre.z - hz}};
    const vzVec3 carAt = c->GetPosition();
    const vzQuat carRotation = c->GetOrientation();
    const vzVec3 at = box->GetPosition();
    for (vzVec3& corner : corners) {
        corner = carAt + carmath::Rotate(corner, carRotation);
        // Corners and door are brought to the passenger's height, so the distances below are level
        // ones and a slope does not matter.
        corner.y = at.y;
    }
    vzVec3 door = carAt + carmath::Rotate(doorLocal, carRotation);
    door.y = at.y;
    int32_t doorEdge = -1;
    int32_t myEdge = -1;
    float bestDoor = 1e7f;
    float bestMine = 1e7f;
    float myEdgeDoor = 1e7f;
    vzVec3 doorPoint = door;
    // Edges closer to the passenger than one step of its walk count as equally near: a
    // passenger that has walked onto a corner is on both of its edges, whatever the rounding of
    // the corner's place says.
    const float step = dt * kWalkSpeed;
    for (int32_t n = 0; n < 4; ++n) {
        const vzVec3& a = corners[n];
        const vzVec3& b = corners[(n + 1) % 4];
        vzVec3 nearest;
        const float doorDistance = PointSegmentDistance(door, a, b, &nearest);
        const float mine = PointSegmentDistance(at, a, b, nullptr);
        if (doorDistance < bestDoor) {
            bestDoor = doorDistance;
            doorEdge = n;
            doorPoint = nearest;
        }
        const bool asNear = myEdge >= 0 && std::fabs(mine - bestMine) <= step;
        // Among edges that are equally near, the one closer to the door wins. With dt 0.02 the
        // tolerance is 0.6 units.
        if (myEdge < 0 || (asNear ? doorDistance < myEdgeDoor : mine < bestMine)) {
            bestMine = mine;
            myEdge = n;
            myEdgeDoor = doorDistance;
        }
    }
    vzVec3 target;
    if (myEdge == doorEdge) {
        target = doorPoint;
        // The distance is squared, so boarding needs the passenger within about 3.2 units of the
        // door point and the car slow.
        if ((target - at).LengthSquared() < 10.0f && bestSlow && RunsScripts()) {
            Decide(msg::vzPassengerEnter.id, c->id);
            // The enter handler has already started the get-in animation. Going on would replace
            // it with the walk and move the box.
            if (car != 0) return;
        }
    } else {
        // Around the car toward the door: the corner of its edge nearer to the door. (The corner
        // nearer to the passenger would hold it on a corner for good once it stood there: at a
        // corner the edge toward the door is chosen, and the nearer corner is where it stands.)
        const vzVec3& first = corners[myEdge];
        const vzVec3& second = corners[(myEdge + 1) % 4];
        target = (second - door).LengthSquared() <= (first - door).LengthSquared() ? second : first;
    }
    const vzVec3 offset = target - at;
    vzVec3 flat{offset.x, 0.0f, offset.z};
    flat.Normalize();
    // Walks only toward a slow car whose target point is within 150 units; otherwise it stands and
    // waves, still turning to face that point.
    if (offset.LengthSquared() < 22500.0f && bestSlow) {
        box->SetPosition(at + flat * (dt * kWalkSpeed));
        PlayLoop(walk.get(), -1);
    } else {
        PlayLoop(wave.get(), -1);
    }
    box->SetOrientation(QuaternionFromMatrix(OrientationFromDirection(flat)));
}

void vzPassenger::Ride(float dt) {
    vzCar* c = Car();
    if (active) {
        if (c->GetVelocity().LengthSquared() >= kSlowRideSpeedSq) {
            slowTimer = 0.0f;
        } else {
            slowTimer += dt;
            // After three seconds below 50 km/h happiness falls by 0.1 times the scale per second.
            // At scale 1 a start of 2 takes ten more seconds to reach 1, where the rating begins
            // to suffer.
            if (slowTimer > 3.0f) happiness -= happinessScale * dt * 0.1f;
        }
        elapsed += dt;
        if ((Rating() <= 0.0f || c->health == 0.0f || c->fuel <= 0.0f) && RunsScripts()) {
            GiveUp();
            // GiveUp may have moved the passenger to another taxi, so the car is looked up again
            // before the seat is placed.
            c = Car();
            if (c == nullptr) return;
        }
    }
    vzMatrix m;
    c->GetBodyMatrix(m, true);
    const vzVec3 seat = vzVec3::Lerp(DoorPoint(c->definition), SeatPoint(c->definition), doorProgress);
    const vzVec3 at = seat.Transform(m);
    vzQuat turn;
    turn.RotateY(1.5707964f);
    vzQuat q;
    vzQuat::Multiply(turn, QuaternionFromMatrix(m), q);
    // The rotation has to come first, since SetPosition turns its shift by the box's orientation.
    SetRotation(q);
    SetPosition(at);
    // active is tested again because GiveUp may have ended the ride a moment ago. The box has just
    // been moved, so the distance is measured from this update's place.
    if (active && c->GetVelocity().LengthSquared() < kArriveSpeedSq && RunsScripts() &&
        (box->GetPosition() - DestinationPosition()).Length() < 100.0f)
        Decide(msg::vzPassengerLeave.id, kLeaveArrived);
}

// ---------------------------------------------------------------------------------------------
// Messages

void vzPassenger::OnGameReset() { vzObject::Destroy(this); }

void vzPassenger::OnPassengerDamage(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(carmsg::PassengerDamage))) return;
    const auto* damage = static_cast<const carmsg::PassengerDamage*>(payload);
    bool hostile = false;
    if (damage->source != 0 && damage->source != car) {
        for (vzPlayer* player : LivePlayers()) {
            if (player->car != damage->source) continue;
            vzCar* other = player->GetCar();
            // A hit counts as hostile when it comes from another live player's car that carries no
            // passenger.
            hostile = other != nullptr && other->passenger == 0;
            break;
        }
    }
    // With scale 1 and a fraction of 0.1, a hostile hit costs 2.5 and another one 0.5. A fresh
    // passenger with the default 2 is thus brought to giving up by one such hostile hit.
    happiness -= (hostile ? 25.0f : 5.0f) * happinessScale * damage->fraction;
    if (happiness <= 0.0f && RunsScripts()) GiveUp();
}

void vzPassenger::OnPassengerAIData(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzPassengerAIQuery))) return;
    auto* query = static_cast<vzPassengerAIQuery*>(payload);
    // The answer depends on who asks: the car that carries the passenger gets the destination, any
    // other car gets the place of the carrying taxi, and a passenger at the roadside gives its own
    // place.
    if (query->car == car && car != 0) {
        query->position = DestinationPosition();
        query->carriedByLocalPlayer = 0;
    } else if (vzCar* c = Car()) {
        query->position = c->GetPosition();
        query->carriedByLocalPlayer = InLocalPlayerCar() ? 1 : 0;
    } else {
        query->position = box->GetPosition();
        query->carriedByLocalPlayer = 0;
    }
    query->finished = active ? 0 : 1;
}

void vzPassenger::OnPassengerData(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < 1) return;
    uint8_t answer = 0;
    if (active) {
        const vzCar* local = LocalPlayerCar();
        // Answers 1 for a passenger in the local player's car, and also for one riding elsewhere
        // while the local player's car is empty. One that is waiting or finished answers 0.
        if (car != 0 && local != nullptr && local->passenger == 0)
            answer = 1;
        else
            answer = InLocalPlayerCar() ? 1 : 0;
    }
    *static_cast<uint8_t*>(payload) = answer;
}

void vzPassenger::OnOrientation(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzOrientation))) return;
    auto* o = static_cast<vzOrientation*>(payload);
    // Reports the pose of the box, not the eased one that is drawn.
    o->position = box->GetPosition();
    o->rotation = box->GetOrientation();
}

void vzPassenger::OnKick(void*, int32_t, uint32_t flags) {
    if (flags != 0) return;  // a peer's frame: only the host's own game kicks
    vzGameMLP* game = Game();
    if (game != nullptr && game->IsNetworkClient()) return;
    if (!active) return;
    FireOutcome(kEventFailedMad);
    EndRide();
    // Tells Update to cut the way out short and end it in a fall.
    kicked = 1;
}

void vzPassenger::OnSceneAdd() {
    // Hands the drop-off pointers to both fallback lists, which FireOutcome and PayPlayerFare use
    // when an event has no targets of its own.
    vzAddPassengerQuery query{id, &deliveredTargets.targets, &failedTargets.targets};
    if (vzObject* drop = scene != nullptr ? scene->Find(destination) : nullptr)
        drop->HandleMessage(msg::vzAddPassenger.id, &query, static_cast<int32_t>(sizeof(query)), 0);
    if (vzPhysicsWorld* physics = GamePhysics()) box->AddToSpace(physics);
    FireEvent(events.entries[kEventStart], false, true);
    if (ragdoll) {
        // The parts were last placed in the constructor, so they are brought to the present pose
        // before they enter the space.
        ragdoll->SyncRagdoll(0.0f, ragdollTime, inRange != 0, skeleton->BoneMatrices(), position, rotation);
        ragdoll->AddToSpace();
    }
}

void vzPassenger::OnSceneDel() {
    int32_t self = id;
    if (vzObject* drop = scene != nullptr ? scene->Find(destination) : nullptr)
        drop->HandleMessage(msg::vzDelPassenger.id, &self, 4, 0);
    box->RemoveFromSpace();
    if (ragdoll) ragdoll->RemoveFromSpace();
}

void vzPassenger::OnPassengerUpdate(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || payload == nullptr || size < kPassengerUpdateBytes) return;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    float v[8];
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t bits = ReadInt32LE(bytes + 4 * i);
        std::memcpy(&v[i], &bits, 4);
        // A pose that is not a finite number would reach the physics placement.
        if (!Finite(v[i])) return;
    }
    vzQuat q{v[3], v[4], v[5], v[6]};
    // The values were checked in full before anything is changed, so a refused update leaves the
    // pose as it was. The rotation is scaled back to unit length before the box takes it.
    q.Normalize();
    ragdollTime = v[7];
    const vzVec3 p{v[0], v[1], v[2]};
    box->SetPosition(p);
    box->SetOrientation(q);
    position = p;
    rotation = q;
    if (ragdoll) ragdoll->SyncRagdoll(0.0f, ragdollTime, inRange != 0, skeleton->BoneMatrices(), position, rotation);
}

void vzPassenger::OnPassengerEnter(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || payload == nullptr || size < kPassengerCarBytes) return;
    const int32_t handle = ReadInt32LE(static_cast<const uint8_t*>(payload));
    vzCar* c = scene != nullptr ? FindCar(scene, handle) : nullptr;
    if (c == nullptr) return;
    car = handle;
    // Happiness starts afresh with the new driver, but elapsed is left alone.
    happiness = initialHappiness;
    const vzCar* local = LocalPlayerCar();
    // The handle has to be stored before this test, which compares it with the local player's car
    // to choose the pickup event.
    FireEvent(events.entries[local != nullptr && local->id == car ? kEventPlayerPickup : kEventEnemyPickup], false,
              true);
    PlayLoop(getIn.get(), 1);
    doorProgress = 0.0f;
    doorDirection = 1;
    slowTimer = 0.0f;
    c->SetPassenger(id, GetInLength());
}

void vzPassenger::OnPassengerSwitch(void* payload, int32_t size, uint32_t flags) {
    if (flags != 0 || payload == nullptr || size < kPassengerCarBytes) return;
    const int32_t handle = ReadInt32LE(static_cast<const uint8_t*>(payload));
    vzCar* next = scene != nullptr ? FindCar(scene, handle) : nullptr;
    if (next == nullptr) return;
    if (vzCar* old = Car()) old->SetPassenger(0, GetOutLength());
    // The loss is tested while car still names the old taxi and the win after it names the new
    // one; moving the assignment would mix up the two events.
    if (InLocalPlayerCar()) FireEvent(events.entries[kEventLosePassenger], false, true);
    happiness = initialHappiness;
    car = handle;
    if (InLocalPlayerCar()) FireEvent(events.entries[kEventWinPassenger], false, true);
    next->SetPassenger(id, GetInLength());
}

void vzPassenger::OnPassengerLeave(void* payload, int32_t size, uint32_t flags) {
    // The test of active makes a second leave message do nothing, so a ride is paid or failed
    // once.
    if (flags != 0 || payload == nullptr || size < kPassengerLeaveBytes || !active) return;
    const int32_t reason = ReadInt32LE(static_cast<const uint8_t*>(payload));
    // Whose car it is decides the event: a mad or timed-out passenger has its own event with the
    // local player, while both reasons share one event in any other car.
    const bool mine = InLocalPlayerCar();
    switch (reason) {
    case kLeaveTimeout:
        FireOutcome(mine ? kEventFailedPlayer : kEventFailedEnemy);
        EndRide();
        break;
    case kLeaveMad:
        FireOutcome(mine ? kEventFailedMad : kEventFailedEnemy);
        EndRide();
        break;
    case kLeaveArrived:
        if (mine)
            PayPlayerFare();
        else
            PayEnemyFare();
        break;
    default: break;
    }
}

void vzPassenger::OnDamage(vzDamageMessage* damage) {
    if (damage == nullptr || !active) return;
    // A deadly place ends the ride whatever the force; other kinds of damage need a force other
    // than zero.
    if (damage->kind != kDamageDeadlyPlace && damage->force == 0) return;
    FireOutcome(kEventFailedMad);
    EndRide();
}

void vzPassenger::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    vzGeom* other = contact->other;
    const bool fromCar = other != nullptr && (other->GetCategoryBits() & kCarCategory) != 0;
    if (contact->geom == box.get()) {
        if (fromCar) {
            vzCar* hitter = dynamic_cast<vzCar*>(contact->otherOwner);
            // The factor turns units per second into km/h, so the box is knocked over by a car
            // faster than about 97 units per second.
            if (hitter != nullptr && hitter->GetVelocity().Length() * 0.36f > 35.0f) {
                // The sound plays only at the start of a fall; further hits just renew the ragdoll
                // time.
                if (ragdollTime <= 0.0f) PlayFallSound();
                ragdollTime = kRagdollTime;
            }
            syncWindow = kSyncWindow;
        }
        // The collision pass holds the space: the push waits for the passenger's next update.
        if (ragdollTime <= 0.0f) {
            // Pushes from several contacts add up until the next update applies and clears them.
            contactPush = contactPush + contact->normal * contact->depth;
            if (other != nullptr && (other->GetCategoryBits() & 1u) != 0) contactStops = 1;
        }
        // The contact is refused because the passenger moves its box itself with the stored push.
        contact->accept = 0;
        return;
    }
    // From here the contact is on a ragdoll part. A car touching one renews the fall at any speed,
    // without the speed limit used for the box.
    if (fromCar) {
        if (ragdollTime <= 0.0f) PlayFallSound();
        ragdollTime = kRagdollTime;
        syncWindow = kSyncWindow;
    }
    vzRagdoll::FilterPartContact(*contact);
    // Touched by something else: the limb's body wakes up to react.
    if (contact->accept != 0 && contact->otherOwner != this && contact->body != nullptr) contact->body->Enable();
}
