// Pedestrian types: loading a type folder, the type lists and the lookup by name.
#include "game/characters/ped_type.h"

#include <utility>
#include <numbers>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/main/engine.h"
#include "engine/render/animation.h"
#include "engine/render/model_instance.h"
#include "engine/render/skeleton.h"
#include "engine/render/skinned_mesh.h"
#include "engine/render/video.h"
#include "game/world/game_mlp.h"

namespace {

struct TypeLists {
    // Every type ever loaded, by folder name: pedestrians of an earlier load may still point at
    // theirs, so a folder listed again keeps its type.
    std::vector<std::unique_ptr<vzPedType>> owned;
    std::vector<vzPedType*> current;
    std::vector<vzPedType*> passengers;
};

TypeLists& Lists() {
    static TypeLists lists;
    return lists;
}

vzString Folder(const vzString& name) { return Format("Pedestrians\\%s\\", name); }

// The world's variables are the parent of every pedestrian body's (none outside a game).
vzShaderVars* WorldVars() {
    vzGameMLP* game = GameModule();
    return game != nullptr ? &game->world : nullptr;
}

// Processor skinning when the driver has no hardware vertex processing (or there is no driver).
std::unique_ptr<vzModelInstance> LoadBody(const vzString& fileName) {
    const vzVideo* video = Engine().video;
    const bool shaderSkinning = video != nullptr && (video->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
    std::unique_ptr<vzModelInstance> model;
    if (shaderSkinning)
        model = std::make_unique<vzModelInstance>(fileName, vzString());
    else
        model = std::make_unique<vzSkinnedModelInstance>(fileName, vzString());
    model->SetParent(WorldVars());
    return model;
}

// The sorted bare names of the files matching "<folder><pattern>", each prefixed with the folder.
std::vector<vzString> SoundGroup(const vzString& folder, const char16_t* pattern) {
    std::vector<vzString> names;
    for (const vzString& bare : FindFiles(folder + pattern)) names.push_back(folder + bare);
    return names;
}

}  // namespace

uint32_t vzPedType::FlagsForName(const vzString& folderName) {
    const vzString upper = folderName.Upper();
    uint32_t flags = 0;
    // Each word counts wherever it stands, so "COP2" is a cop and "HOOKERCOP" both a hooker and a
    // cop; only a name with none of them is ordinary.
    auto has = [&upper](std::u16string_view word) { return upper.find(word) != vzString::npos; };
    if (has(u"TERRORIST")) flags |= Terrorist;
    if (has(u"HOOKER")) flags |= Hooker;
    if (has(u"COP")) flags |= Cop;
    if (has(u"SPECIAL")) flags |= Special;
    if (flags == 0) flags = Ordinary;
    return flags;
}

vzAnimation* vzPedType::LoadAnimation(const vzString& fileName, bool log) {
    animations.push_back(std::make_unique<vzAnimation>(fileName, log));
    return animations.back().get();
}

vzPedType::vzPedType(const vzString& folderName) : name(folderName) {
    const vzString folder = Folder(name);
    skeletonFile = folder + u"Body.VZSK";

    std::unique_ptr<vzModelInstance> body = LoadBody(folder + u"Body.VZM");
    std::unique_ptr<vzModelInstance> body2;
    if (FileExists(folder + u"Body2.VZM")) body2 = LoadBody(folder + u"Body2.VZM");

    // The body faces the other way in the game: the box turned half a circle about y.
    vzMatrix turn;
    MatrixRotateAxisPost(turn, vzVec3{0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float>);
    vzBox box;
    TransformBox(body->box, turn, box);
    boxCentre = box.centre;
    size = box.halfExtents * 2.0f;
    flags = FlagsForName(name);

    walk = LoadAnimation(folder + u"Walk.VZA", true);
    jump = LoadAnimation(folder + u"Jump.VZA", true);
    run = LoadAnimation(folder + u"Run.VZA", true);
    dieFront = LoadAnimation(folder + u"die_front.VZA", true);
    dieBack = LoadAnimation(folder + u"die_back.VZA", true);
    hit = LoadAnimation(folder + u"Hit.VZA", true);
    launch = LoadAnimation(folder + u"Launch.VZA", false);
    show1 = LoadAnimation(folder + u"Show1.VZA", false);
    show2 = LoadAnimation(folder + u"Show2.VZA", false);
    standShoot = LoadAnimation(folder + u"StandShoot.VZA", false);
    walkFShoot = LoadAnimation(folder + u"WalkFShoot.VZA", false);
    runFShoot = LoadAnimation(folder + u"RunFShoot.VZA", false);
    walkLShoot = LoadAnimation(folder + u"WalkLShoot.VZA", false);
    walkRShoot = LoadAnimation(folder + u"WalkRShoot.VZA", false);
    wave = LoadAnimation(folder + u"Wave.VZA", false);
    idle = LoadAnimation(folder + u"Idle.VZA", false);
    pray = LoadAnimation(folder + u"Pray.VZA", false);

    // Attacks in the order the file sources list them, each with the sound of the same name.
    const std::pair<const char16_t*, std::vector<vzAnimation*>*> attacks[] = {{u"AttackH*.VZA", &attackHigh},
                                                                              {u"AttackL*.VZA", &attackLow}};
    for (const auto& [pattern, list] : attacks) {
        std::vector<vzString> files;
        CollectFiles(files, folder + pattern, true, false);
        for (const vzString& file : files) {
            vzAnimation* attack = LoadAnimation(file, true);
            list->push_back(attack);
            attackAnimations.push_back(attack);
            attackSounds.push_back(file.Mid(0, static_cast<int32_t>(file.size()) - 4) + u".WAV");
        }
    }

    hitSounds = SoundGroup(folder, u"Hit*.WAV");
    dieSounds = SoundGroup(folder, u"Die*.WAV");
    screamSounds = SoundGroup(folder, u"Scream*.WAV");
    shoutSounds = SoundGroup(folder, u"Shout*.WAV");
    gunFireSounds = SoundGroup(folder, u"gun_fire*.WAV");
    praySounds = SoundGroup(folder, u"Pray*.WAV");
    // The body instances go; pedestrians load their own with their clothing.
}

vzPedType::~vzPedType() = default;

std::vector<vzString> vzPedType::SkinSuffixes() const {
    std::vector<vzString> suffixes;
    for (const vzString& file : FindFiles(Folder(name) + u"C*.VZT"))
        if (file.size() > 4) suffixes.push_back(u"_" + file.Mid(0, static_cast<int32_t>(file.size()) - 4));
    if (suffixes.empty()) suffixes.emplace_back();
    return suffixes;
}

void vzPedType::DrawModel(const vzMatrix& matrix, int32_t pass) {
    if (!previewSkeleton_) {
        previewModel_ = std::make_unique<vzModelInstance>(Folder(name) + u"Body.VZM", vzString());
        previewModel_->SetParent(WorldVars());
        previewSkeleton_ = std::make_unique<vzSkeleton>(skeletonFile, previewModel_.get());
    }
    vzMatrix world;
    world.Scale(vzVec3{kScale, kScale, kScale});
    world.MultiplyBy(matrix);
    // Lifted twice by the box centre's height plus 10, as the editor has always shown it.
    const vzVec3 lift{0.0f, (boxCentre.y + 10.0f) * kScale, 0.0f};
    world.Translate(lift);
    world.Translate(lift);
    previewSkeleton_->Render(world, pass, 0);
}

const std::vector<vzPedType*>& PedTypes() { return Lists().current; }
const std::vector<vzPedType*>& PassengerPedTypes() { return Lists().passengers; }

void LoadPedTypes() {
    TypeLists& lists = Lists();
    lists.current.clear();
    lists.passengers.clear();
    for (const vzString& folder : FindFiles(u"Pedestrians\\*.")) {
        vzPedType* type = nullptr;
        for (const auto& known : lists.owned)
            if (known->name == folder) type = known.get();
        if (type == nullptr) {
            lists.owned.push_back(std::make_unique<vzPedType>(folder));
            type = lists.owned.back().get();
        }
        lists.current.push_back(type);
        if (folder.StartsWith(u"Ped")) lists.passengers.push_back(type);
    }
}

void ReleasePedTypes() {
    TypeLists& lists = Lists();
    lists.current.clear();
    lists.passengers.clear();
    lists.owned.clear();
}

vzPedType* FindPedType(const vzString& name) {
    const std::vector<vzPedType*>& types = PedTypes();
    if (types.empty()) return nullptr;
    const vzString wanted = name.Upper();
    for (vzPedType* type : types)
        if (type->name.Upper().StartsWith(wanted)) return type;
    LogPrint("Unable to find Ped: %s", name);
    return types.front();
}
