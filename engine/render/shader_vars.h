// Shader variables: the named inputs (matrices, colours, scalars, textures) that shader programs
// read. A vzShaderVars block holds variables and points to a parent block; a program looks a name
// up from its own block toward the root and takes the first match, so one effect draws each
// object with that object's values.
//
// Names become process-wide integer ids through one global table (ShaderVarId): ids are handed
// out from 0 in order of first registration and never reused. A trailing "[0]" is cut before the
// look-up, so "Bones[0]" and "Bones" are one variable (the compiler names array elements "Bones",
// "Bones[1]", ...).
//
// A variable holds a float in place (type 0) or a pointer to memory that the declaring object
// owns (any other type: 3 matrices, 4 textures, 5 material bytes, ...). Every set raises the
// change count, which lets the driver skip unchanged uploads; the owner must call a set after it
// changes the memory behind a pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/string.h"

// Defined by the texture manager.
class vzTexture;

class vzShaderVars;

// Type codes the engine's callers use.
constexpr int32_t kShaderVarFloat = 0;
constexpr int32_t kShaderVarMatrix = 3;
constexpr int32_t kShaderVarTexture = 4;
constexpr int32_t kShaderVarBytes = 5;

// The size-and-flags word: bits 0..29 the byte size of the value, bit 30 private, bit 31 set at
// declaration and never cleared (programs use a variable only while it is set).
constexpr uint32_t kShaderVarSizeMask = 0x3FFFFFFFu;
constexpr uint32_t kShaderVarPrivate = 0x40000000u;
constexpr uint32_t kShaderVarDeclared = 0x80000000u;

struct vzShaderVariable {
    vzString name;  // as declared, without a trailing "[0]"
    int32_t id = -1;
    int32_t type = 0;
    int32_t changeCount = 0;
    float value = 0.0f;  // type 0
    const void* pointer = nullptr;  // any other type; a vzTexture* for textures
    uint32_t sizeAndFlags = 0;
    vzShaderVars* owner = nullptr;

    uint32_t Size() const { return sizeAndFlags & kShaderVarSizeMask; }
    bool IsPrivate() const { return (sizeAndFlags & kShaderVarPrivate) != 0; }
    // Where the value's bytes start: the float itself for type 0, else the stored pointer (null
    // when none was set: such a variable provides nothing).
    const void* Data() const { return type == kShaderVarFloat ? static_cast<const void*>(&value) : pointer; }
    vzTexture* Texture() const { return static_cast<vzTexture*>(const_cast<void*>(pointer)); }
};

// One entry of the global define list that the shader compiler passes to every compilation (and
// of a technique's define list).
struct vzShaderDefine {
    vzString name;
    vzString value;

    bool operator==(const vzShaderDefine&) const = default;
};

class vzShaderVars {
public:
    vzShaderVars() = default;
    // Undeclares every variable of the block.
    virtual ~vzShaderVars();
    vzShaderVars(const vzShaderVars&) = delete;
    vzShaderVars& operator=(const vzShaderVars&) = delete;

    virtual void SetParent(vzShaderVars* block) { parent = block; }

    // Declares a variable in this block and returns its id; a second declaration of the same
    // name returns the id and leaves the existing variable as it is.
    int32_t Declare(const vzString& name, int32_t type, bool isPrivate);
    // Removes this block's variable with that id (nothing when there is none).
    void Undeclare(int32_t id);

    // Set the variable found by FindForSet; nothing when none is found. Each raises the change
    // count and sets the size bits (the size given, 64, 24, 4), keeping the flag bits.
    void SetValue(int32_t id, const void* data, uint32_t byteSize);
    void SetMatrix(int32_t id, const float* matrix4x4);
    void SetTexture(int32_t id, vzTexture* texture);
    void SetFloat(int32_t id, float value);

    // The set look-up: this block's variables (private ones included), then the public variables
    // of each ancestor in turn. A block never changes an ancestor's private variable.
    vzShaderVariable* FindForSet(int32_t id);
    // This block's own variable with the id, or null.
    vzShaderVariable* FindOwn(int32_t id) const;

    vzShaderVars* parent = nullptr;
    std::vector<std::unique_ptr<vzShaderVariable>> variables;
};

// The shader look-up: from the block to the root, the first variable with the id, private or
// not. Null for id -1 or a null block.
const vzShaderVariable* FindShaderVar(const vzShaderVars* block, int32_t id);

// The id of a name, registering it when new; -1 for the empty name. "X[0]" is "X".
int32_t ShaderVarId(const vzString& name);
// The name registered for an id, or the empty string.
vzString GetShaderVarName(int32_t id);

// Appends a pair to the global define list.
void AddShaderDefine(const vzString& name, const vzString& value);
// A copy of the global define list as it stands.
std::vector<vzShaderDefine> ShaderDefines();
