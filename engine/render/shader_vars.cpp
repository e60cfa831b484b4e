// Shader variable blocks, their look-up through parents and the global name table.
#include "engine/render/shader_vars.h"

#include <mutex>
#include <unordered_map>

namespace {

// Keeps one process-wide table that turns shader variable names into integer ids, and the blocks
// of variables addressed by those ids. Declare registers a name and adds a variable to its block;
// the setters go through FindForSet and readers through FindShaderVar, two walks up the same
// parent chain that treat private variables differently. One mutex guards the name table and the
// define list but not a block's variables, so a block shared between threads needs its own
// locking.
struct NameEntry {
    vzString name;
    int32_t id;
    int32_t useCount;
};

// The global name table and define list. Entries live for the whole run; the storage is never
// freed, so blocks destroyed by static destructors can still look names up.
struct Globals {
    std::mutex lock;
    std::vector<NameEntry> entries;  // index = id
    std::unordered_map<vzString, int32_t> ids;
    std::vector<vzShaderDefine> defines;
};

Globals& G() {
    static Globals* globals = new Globals;
    return *globals;
}

vzString StripElementZero(const vzString& name) {
    if (name.EndsWith(u"[0]")) return vzString(name.substr(0, name.size() - 3));
    return name;
}

// Registers (or finds) a name; raises the use count when asked. Caller holds the lock.
int32_t Register(Globals& g, const vzString& name, bool raiseUseCount) {
    auto it = g.ids.find(name);
    int32_t id;
    if (it == g.ids.end()) {
        // The new id is the entry count before the push, so id and index stay equal: the third
        // name registered gets 2. Removing or reordering entries would break every id already
        // handed out.
        id = static_cast<int32_t>(g.entries.size());
        g.entries.push_back({name, id, 1});
        g.ids.emplace(name, id);
    } else {
        id = it->second;
    }
    if (raiseUseCount) ++g.entries[static_cast<size_t>(id)].useCount;
    return id;
}

}  // namespace

int32_t ShaderVarId(const vzString& name) {
    if (name.empty()) return -1;
    const vzString bare = StripElementZero(name);
    Globals& g = G();
    std::lock_guard<std::mutex> hold(g.lock);
    return Register(g, bare, false);
}

vzString GetShaderVarName(int32_t id) {
    Globals& g = G();
    std::lock_guard<std::mutex> hold(g.lock);
    if (id < 0 || static_cast<size_t>(id) >= g.entries.size()) return vzString();
    return g.entries[static_cast<size_t>(id)].name;
}

void AddShaderDefine(const vzString& name, const vzString& value) {
    Globals& g = G();
    std::lock_guard<std::mutex> hold(g.lock);
    g.defines.push_back({name, value});
}

std::vector<vzShaderDefine> ShaderDefines() {
    Globals& g = G();
    std::lock_guard<std::mutex> hold(g.lock);
    return g.defines;
}

vzShaderVars::~vzShaderVars() {
    // Undeclaring every variable is dropping them all.
    variables.clear();
}

int32_t vzShaderVars::Declare(const vzString& name, int32_t type, bool isPrivate) {
    const vzString bare = StripElementZero(name);
    int32_t id;
    {
        Globals& g = G();
        std::lock_guard<std::mutex> hold(g.lock);
        id = Register(g, bare, true);
    }
    if (FindOwn(id)) return id;
    auto v = std::make_unique<vzShaderVariable>();
    v->name = bare;
    v->id = id;
    v->type = type;
    v->sizeAndFlags = kShaderVarDeclared | (isPrivate ? kShaderVarPrivate : 0u);
    v->owner = this;
    // Held by unique_ptr so that pointers from FindOwn survive growth of the vector; they end with
    // Undeclare or with the block.
    variables.push_back(std::move(v));
    return id;
}

void vzShaderVars::Undeclare(int32_t id) {
    for (auto it = variables.begin(); it != variables.end(); ++it) {
        if ((*it)->id == id) {
            variables.erase(it);
            return;
        }
    }
}

vzShaderVariable* vzShaderVars::FindOwn(int32_t id) const {
    for (const auto& v : variables)
        if (v->id == id) return v.get();
    return nullptr;
}

vzShaderVariable* vzShaderVars::FindForSet(int32_t id) {
    if (id < 0) return nullptr;
    if (vzShaderVariable* own = FindOwn(id)) return own;
    for (const vzShaderVars* b = parent; b; b = b->parent) {
        vzShaderVariable* v = b->FindOwn(id);
        // An ancestor's private variable does not end the walk: a public one with the same id
        // further up is still found.
        if (v && !v->IsPrivate()) return v;
    }
    return nullptr;
}

// Unlike FindForSet, this stops at a private variable of an ancestor. With id 7 private in the
// parent and public in the grandparent, a child reads the parent's value while its sets change the
// grandparent's.
const vzShaderVariable* FindShaderVar(const vzShaderVars* block, int32_t id) {
    if (id < 0) return nullptr;
    for (const vzShaderVars* b = block; b; b = b->parent)
        if (const vzShaderVariable* v = b->FindOwn(id)) return v;
    return nullptr;
}

namespace {
void StoreSize(vzShaderVariable& v, uint32_t size) {
    // The two flag bits stay and the size is cut to 30 bits: a declared private variable given
    // size 64 goes from 0xC0000000 to 0xC0000040.
    v.sizeAndFlags = (v.sizeAndFlags & ~kShaderVarSizeMask) | (size & kShaderVarSizeMask);
    ++v.changeCount;
}
}  // namespace

void vzShaderVars::SetValue(int32_t id, const void* data, uint32_t byteSize) {
    if (vzShaderVariable* v = FindForSet(id)) {
        // Only the address is kept, so the memory must stay alive until the next set or the end of
        // the variable.
        v->pointer = data;
        StoreSize(*v, byteSize);
    }
}

void vzShaderVars::SetMatrix(int32_t id, const float* matrix4x4) {
    if (vzShaderVariable* v = FindForSet(id)) {
        v->pointer = matrix4x4;
        StoreSize(*v, 64);
    }
}

void vzShaderVars::SetTexture(int32_t id, vzTexture* texture) {
    if (vzShaderVariable* v = FindForSet(id)) {
        v->pointer = texture;
        StoreSize(*v, 24);
    }
}

void vzShaderVars::SetFloat(int32_t id, float value) {
    if (vzShaderVariable* v = FindForSet(id)) {
        v->value = value;
        StoreSize(*v, 4);
    }
}
