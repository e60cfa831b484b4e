// Hooks for the device layer's own tests and benchmarks: the count of GL calls the layer made,
// and shader stages built from GLSL written to the conventions of d3dx9_shader.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

// GL calls the device has made so far (state changes, uploads, binds and draws).
uint64_t D3D9GLCallCount(IDirect3DDevice9* device);

// Makes TestCooperativeLevel answer level: D3DERR_DEVICELOST (Present and Reset then fail with
// it), D3DERR_DEVICENOTRESET (a successful Reset makes the device usable again) or D3D_OK.
void D3D9SetCooperativeLevel(IDirect3DDevice9* device, HRESULT level);

// Fixed-function vertex and pixel stages the device has generated so far.
size_t D3D9FixedShaderCount(IDirect3DDevice9* device);

struct D3D9ShaderInput {
    uint8_t usage;  // D3DDECLUSAGE
    uint8_t usageIndex;
    uint32_t location;  // GL attribute location
};

HRESULT D3D9CreateVertexShaderFromGLSL(IDirect3DDevice9* device, const std::string& glsl,
                                       const std::vector<D3D9ShaderInput>& inputs, uint32_t registerTotal,
                                       IDirect3DVertexShader9** shader);
HRESULT D3D9CreatePixelShaderFromGLSL(IDirect3DDevice9* device, const std::string& glsl, uint32_t registerTotal,
                                      IDirect3DPixelShader9** shader);
