// Shader objects: what drawing code holds to draw with a ".VZS" effect. Every shader object made
// for one resolved file name shares one parsed effect (vzShaderSource, counted per object); the
// object adds what belongs to one user: its own variable block (whose parent is the drawing
// object's block), the selected style, the technique in use for each style, and the binding
// caches in which the effect's programs remember their variable look-ups for this object.
//
// An object whose file could not be resolved has no effect: it answers every query with its
// "nothing" value (false, -1, 0 or an empty name) and draws nothing.
//
// Draw protocol of the driver: SetShader keeps StyleIndexFromId(style id); each draw calls
// BeginPass, then FragmentCount, and for each fragment ApplyFragment and one device draw.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "engine/render/render_device.h"
#include "engine/render/shader_source.h"
#include "engine/render/shader_vars.h"

// Style index meaning "the current style" (StyleIndexFromId of style id 0).
constexpr int32_t kCurrentStyle = -2;

class vzShader : public vzShaderVars {
public:
    ~vzShader() override = default;

    // A new object over the same effect with a fresh style table and style 0.
    virtual vzShader* Clone() = 0;
    virtual bool IsValid() = 0;
    // The effect's resolved name; empty without an effect.
    virtual const vzString& GetName(vzString& out) = 0;
    // By name (exact, case-sensitive), by index, by style id. False when there is no such
    // style (the current style is then unchanged).
    virtual bool SelectStyle(const vzString& name) = 0;
    virtual bool SelectStyleIndex(int32_t index) = 0;
    virtual bool SelectStyleId(int32_t styleId) = 0;
    // The current style's technique: the first whose DetailID is at least the level, else the last.
    virtual void SetDetailLevel(int32_t level) = 0;
    // Style by id (0: the current style): 1 when a technique of it is validated, 0 when none is,
    // -1 without an effect, for an unknown style or one whose techniques all failed.
    virtual int32_t IsStyleValidated(int32_t unused, int32_t styleId) = 0;
    // Applies every fragment of every pass of the current technique (draws nothing).
    virtual void ApplyAllPasses() = 0;
    // Style id 0: the current style. Bit (Index & 31) for each pass of the style's technique.
    virtual uint32_t GetPassMask(int32_t styleId) = 0;
    // Validates the current style's technique again; the technique index or -1.
    virtual int32_t Revalidate() = 0;

    // The draw protocol. The defaults are those of an object without an effect: no style, no
    // fragments.
    // -1 without an effect or for an unknown id; kCurrentStyle for id 0; else a style index.
    virtual int32_t StyleIndexFromId(int32_t) const { return -1; }
    // Validates the style's technique for the pass (kCurrentStyle: the current style).
    virtual void BeginPass(int32_t, int32_t) {}
    virtual int32_t FragmentCount(int32_t, int32_t) const { return 0; }
    // Sends fragment i of the pass to the device with this object's variables and caches.
    virtual void ApplyFragment(int32_t, int32_t, int32_t) {}
};

class vzD3D9Shader : public vzShader {
public:
    // Per fragment: the binding caches of its vertex and pixel programs.
    struct Binding {
        vzBindingCache vertexCache;
        vzBindingCache pixelCache;
    };
    struct PassEntry {
        int32_t index = 0;
        std::vector<Binding> bindings;
    };
    struct TechniqueEntry {
        std::vector<PassEntry> passes;
    };
    struct StyleEntry {
        std::vector<TechniqueEntry> techniques;
        int32_t technique = 0;  // in use; -1 when none validates
    };

    // What the driver's CreateShader does: resolves the name through the shader set (logging
    // when it is not found), shares or loads the effect, and puts an object with an effect in the
    // driver's shader list.
    static vzD3D9Shader* Create(vzRenderDevice* video, const vzString& name);
    // The same without entering the driver's list.
    vzD3D9Shader(vzRenderDevice* video, const vzString& name);
    // Leaves the driver's list; the effect is destroyed with its last object.
    ~vzD3D9Shader() override;

    // A different parent clears every binding cache (entries back to "not looked up").
    void SetParent(vzShaderVars* block) override;

    vzShader* Clone() override;
    bool IsValid() override { return true; }
    const vzString& GetName(vzString& out) override;
    bool SelectStyle(const vzString& name) override;
    bool SelectStyleIndex(int32_t index) override;
    bool SelectStyleId(int32_t styleId) override;
    void SetDetailLevel(int32_t level) override;
    int32_t IsStyleValidated(int32_t unused, int32_t styleId) override;
    void ApplyAllPasses() override;
    uint32_t GetPassMask(int32_t styleId) override;
    int32_t Revalidate() override;

    // The first style with the id.
    int32_t StyleIndexFromId(int32_t styleId) const override;
    void BeginPass(int32_t passIndex, int32_t styleIndex) override;
    int32_t FragmentCount(int32_t passIndex, int32_t styleIndex) const override;
    void ApplyFragment(int32_t passIndex, int32_t fragment, int32_t styleIndex) override;

    vzShaderSource* source = nullptr;
    vzRenderDevice* video = nullptr;
    int32_t currentStyle = -1;
    std::vector<StyleEntry> styleTable;

private:
    bool listed = false;  // in the driver's shader list (made by Create)
    // Over an effect already loaded (none: an object without an effect).
    vzD3D9Shader(vzRenderDevice* video, vzShaderSource* shared);
    void Attach(vzShaderSource* shared);
    // The style index (kCurrentStyle: the current one), or -1 when it names no style.
    int32_t ResolveStyle(int32_t styleIndex) const;
    // Its entry, or null.
    StyleEntry* Style(int32_t styleIndex);
};

// The global detail level: every loaded effect is validated again at the level.
void SetShaderDetail(int32_t level);
int32_t ShaderDetail();
// Every loaded effect, in load order.
const std::vector<vzShaderSource*>& LoadedEffects();
