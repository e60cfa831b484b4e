// The world file ("Maps\World.VZW") as read by the nine loading steps: the records of every
// section, the bounded reader the steps share, and the name rules of the placed objects.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/stream.h"
#include "engine/core/string.h"
#include "game/world/game_links.h"

class vzShader;
class vzTexture;
class vzVertexBuffer;
class vzVertexDeclaration;

// A vertex element in the file's 8-byte layout.
struct vzWorldVertexElement {
    int16_t stream = 0;
    int16_t offset = 0;
    uint8_t type = 0;
    uint8_t method = 0;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
};

struct vzWorldChunkStream {
    bool dynamic = false;
    int32_t stride = 0;
    std::vector<uint8_t> bytes;  // stride x vertex count
};

struct vzWorldChunk {
    std::vector<vzWorldVertexElement> elements;
    int32_t vertexCount = 0;
    std::vector<vzWorldChunkStream> streams;
    std::vector<int32_t> indices;
};

struct vzWorldMaterialParam {
    vzString name;
    int32_t type = 0;
    vzString texture;  // type 1
    std::vector<uint8_t> bytes;  // any other type
};

// A material of the static world. The renderer owns its shader and textures.
struct vzWorldMaterial {
    vzString name;  // never filled by the file
    vzString shader;  // the effect file's name
    std::vector<vzWorldMaterialParam> params;
    std::vector<vzString> textureNames;
    std::vector<vzTexture*> textures;
    vzShader* shaderObject = nullptr;
};

struct vzWorldMeshPart {
    int32_t chunk = -1;  // -1: the pools
    int32_t material = -1;  // -1: none
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    bool leaf = false;  // its shader is a falling-leaf one
    vzShader* shader = nullptr;  // the material's, or none
    // Leaf parts of a chunk: the 40-byte vertex layout and the baked unindexed vertices (owned by
    // the renderer).
    vzVertexDeclaration* leafDeclaration = nullptr;
    vzVertexBuffer* leafBuffer = nullptr;
};

struct vzWorldMesh {
    vzVec3 centre;
    vzVec3 halfExtents;
    int32_t worldSpace = 0;
    std::vector<vzWorldMeshPart> parts;
    float radiusSq = 0.0f;
    int32_t sizeClass = 3;
    bool hasPoolLeaf = false;
};

// A placed object of sections 7 (static) and 8 (dynamic).
struct vzWorldObjectRecord {
    vzString name;
    vzString text;
    vzVec3 position;
    vzQuat orientation;
    int32_t mesh = 0;
    uint8_t kept[8] = {};  // static objects only
    int32_t collisionClass = 0;  // dynamic objects only
    vzVec3 boxHalfExtents;
    int32_t behaviour = 0;
    bool hidden = false;
    bool detail = false;
};

struct vzDecoObjectRecord {
    int32_t model = 0;  // "Models\<65 + model>.VZM"
    std::vector<int32_t> points;
};

struct vzWorldTriangle {
    int32_t index[3] = {};
    int32_t word = 0;
};

// What the steps have read so far outside the render sections (those belong to the renderer).
struct vzWorldFileData {
    std::vector<vzVec3> collisionVertices;
    std::vector<vzWorldTriangle> collisionTriangles;
    std::vector<vzDecoObjectRecord> decoObjects;
    std::vector<vzWorldObjectRecord> staticObjects;
    std::vector<vzWorldObjectRecord> dynamicObjects;
};

// A vertex of the static world's pools: position, normal, texture coordinates (32 bytes).
struct vzPoolVertex {
    vzVec3 position;
    vzVec3 normal;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(vzPoolVertex) == 32);

// Reads the file's values with every count checked against the bytes left: a count that
// cannot fit marks the reader failed, and a failed reader reads nothing more.
class vzWorldReader {
public:
    explicit vzWorldReader(vzStream* stream) : stream_(stream) {}

    bool Failed() const { return failed_; }
    void Fail() { failed_ = true; }
    int32_t Int();
    float Float();
    vzVec3 Vec3();
    vzQuat Quat();
    // A count of records at least recordBytes long each; -1 (and failed) when it cannot fit.
    int32_t Count(int64_t recordBytes);
    // n raw bytes; fails when fewer remain.
    bool Bytes(void* out, int64_t n);
    void Skip(int32_t n);
    // A string whose count must fit in what remains.
    vzString String();

    // Bytes left in the stream.
    int64_t Left() { return Remaining(); }

private:
    int64_t Remaining();
    vzStream* stream_;
    bool failed_ = false;
};

// The placed objects' name rules (names upper-cased).
enum vzImpactSet : int32_t {
    kHitWood,
    kHitPhone,
    kHitLight,
    kHitPark,
    kHitMetal,
    kHitTraffic,
    kHitLeafs,
    kHitCone,
    kImpactSetCount
};
// The impact-sound set names, in set order.
extern const char* const kImpactSetNames[kImpactSetCount];
int32_t ImpactSetForName(const vzString& upperName);

enum class vzPickupKind { None, Boost, Repair, Weapon, Empty, Rock, Bomb, Random };
struct vzPickupRule {
    vzPickupKind kind = vzPickupKind::None;
    int32_t weapon = 0;
    bool hidden = false;
};
// "BONUS" and the letter at index 6; a name too short for the letter gives a random pickup.
vzPickupRule PickupForName(const vzString& upperName);
// The pickup made for a "BONUS" world object: PickupService() (game_links.h); unset, the object
// stays a plain prop.

// A street light: not a pickup and "BULB..." or a "-LIGHTDECAL"/"-LIGHTFLARE" text.
bool IsStreetLight(const vzString& upperName, const vzString& upperText);
// The light point in the object's frame.
vzVec3 StreetLightPoint(const vzString& upperText);
// Which street lights keep their ground pool: more than 3 others within 75 lose it.
std::vector<bool> StreetLightPools(const std::vector<vzVec3>& positions);

struct vzTrafficLightName {
    bool valid = false;
    vzString group;  // 3 characters after "TRAFFICLITE"
    int32_t phase = 0;  // 2 digits after "STATE"
    int32_t nodeId = 0;  // 3 digits after "BOX"
};
vzTrafficLightName ParseTrafficLightName(const vzString& upperName);

// Whether the helper's name begins with "SOUND", and the ambient sound it names: the name after
// "SOUND_MORNING_", "SOUND_AFTERNOON_", "SOUND_EVENING_", "SOUND_NIGHT_" or "SOUND_" (any one
// character as the separator); empty when nothing follows, which plays every ambient sound.
bool SoundHelperName(const vzString& name, vzString& sound);

// The model file of decoration model number m: "Models\<character of code 65 + m>.VZM" ("A" for
// 0, "@" for -1), for every code from 1 to U+FFFF but the surrogates (U+D800..U+DFFF), that is m
// from -64 to 65470 without 55231..57278; empty (no model) for any other number.
vzString DecoModelFileName(int32_t model);

// The size class of a mesh by its largest half extent.
int32_t MeshSizeClass(const vzVec3& halfExtents);
