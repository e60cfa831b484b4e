// A Direct3D 9-shaped rendering device over OpenGL 4.5 core: the objects, methods and numeric
// codes the video driver uses, nothing more. The GL context comes from the window's SDL window.
//
// Conventions kept from Direct3D 9: pixel centres on integer window coordinates, clip-space depth
// 0..1, row 0 of every texture and render target at the top, clockwise front faces, Clear limited
// to the viewport, vertex inputs and varyings linked by semantic, D3DCOLOR vertex data as BGRA
// bytes, A8R8G8B8 memory as B,G,R,A bytes. Objects are reference counted (AddRef/Release).
//
// How: the device sets glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE) and the vertex fix-up of every
// program (d3dx9_shader.h) flips y, so memory row 0 is the top of every target, depth runs 0..1
// and clockwise triangles are front faces (GL's counter-clockwise). The flip sits in the fix-up
// rather than in the clip origin because Mesa settles a pixel centre lying exactly on an edge by
// the clip origin: only this way do ties follow Direct3D 9's top-left rule while the half-pixel
// offset stays exact for texture sampling. The back buffer is a texture and Present is a flipped
// blit. GL state is shadowed, so a state reaches GL only when it changes; constants live in
// register files copied into their uniform blocks only when a register changed. Alpha test is a
// discard against a small fix-up block (binding 3) wrapped around a second build of each pixel
// program, linked only for draws with the test on (a program without discard lets the GL test
// depth before shading). Without a
// vertex or pixel shader the device generates the fixed-function stage (d3d9_fixed.h).
//
// Every count in a caller's description is checked (a bad one is D3DERR_INVALIDCALL), and indexed
// draws check their index range against the bound streams. A deleted texture or renderbuffer
// leaves the framebuffer's attachment record, since GL may give its name to the next object. The
// device is never lost on its own; d3d9_testing.h can make it answer lost or not-reset so that a
// driver's recovery can be tested.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9_base.h"
#include "platform/d3dx/d3dx9_shader.h"
#include "platform/win32/win32.h"
#include "platform/win32/window.h"

// ---------------------------------------------------------------------------------------------
// Codes

constexpr UINT D3D_SDK_VERSION = 32;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// The top bit marks a failure under the COM convention, the next part is Direct3D's facility 0x876
// and the low word is the error itself. The literals are unsigned because they do not fit a signed
// 32-bit integer, hence the cast.
constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
// Lost and not-reset are two steps of one recovery: while the device is lost the caller can just
// wait and ask again, and once it answers not-reset the caller may call Reset.
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
// This code and the four after it are reasons a texture stage or state setup is refused, the kind
// of answer ValidateDevice gives in Direct3D 9.
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = static_cast<HRESULT>(0x88760821u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = static_cast<HRESULT>(0x88760819u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = static_cast<HRESULT>(0x8876081Au);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = static_cast<HRESULT>(0x8876081Bu);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = static_cast<HRESULT>(0x8876081Cu);

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1 };

constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
// The software, hardware and mixed bits exclude one another in Direct3D 9, so a behaviour word
// holds one of them, optionally joined with D3DCREATE_FPU_PRESERVE.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// This has the same value as D3DPTEXTURECAPS_MIPCUBEMAP below, but the two belong to different
// words: this one is tested in DevCaps, the other in TextureCaps.
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr DWORD D3DPTEXTURECAPS_MIPCUBEMAP = 0x10000;

// The mask drops the shader-kind tag in the upper 16 bits, so one helper serves vertex and pixel
// versions: 0xFFFE0300 shifted by 8 is 0xFFFE03, and its low byte gives 3.
constexpr DWORD D3DSHADER_VERSION_MAJOR(DWORD version) { return (version >> 8) & 0xFF; }
constexpr DWORD D3DSHADER_VERSION_MINOR(DWORD version) { return version & 0xFF; }

enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1 };
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };
enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1;
// The top bit alone, so presentation does not wait for the vertical blank. Zero is a different
// request in Direct3D 9, the default interval, which does wait.
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// The pool decides what survives a Reset. In Direct3D 9, DEFAULT resources must be released before
// it and made again, while MANAGED and SYSTEMMEM ones keep their contents.
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2 };

// Usage values are bits to be combined. In Direct3D 9 render targets and depth surfaces must live
// in D3DPOOL_DEFAULT, and DYNAMIC is what permits the discard and no-overwrite locks.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
constexpr DWORD D3DUSAGE_AUTOGENMIPMAP = 0x400;

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

constexpr DWORD D3DLOCK_READONLY = 0x10;
// NOOVERWRITE is a promise by the caller not to touch data that earlier draws may still read;
// DISCARD gives up the old contents instead. A streaming buffer appends with the first and wraps
// round with the second, so neither waits for the GPU.
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;

constexpr DWORD D3DCLEAR_TARGET = 1;
constexpr DWORD D3DCLEAR_ZBUFFER = 2;
constexpr DWORD D3DCLEAR_STENCIL = 4;

// The order is that of OpenGL's cube map face targets, so a face number equals its offset from the
// positive X target. Reordering the values would break that match.
enum D3DCUBEMAP_FACES : uint32_t {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

// Draw calls count primitives, not vertices, so the type decides how much is read: 10 triangles
// take 30 vertices as a list, but 12 as a strip or a fan.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DQUERYTYPE : uint32_t { D3DQUERYTYPE_OCCLUSION = 9 };
// END is the lower bit and BEGIN the higher one, the reverse of the order in which a query uses
// them.
constexpr DWORD D3DISSUE_END = 1;
constexpr DWORD D3DISSUE_BEGIN = 2;
// Asks GetData to push queued commands to the GPU. A loop that polls without it may wait for work
// that has not been submitted.
constexpr DWORD D3DGETDATA_FLUSH = 1;

// Every value travels as a DWORD, whatever its meaning. Float states such as fog start, fog end,
// point size and depth bias carry the float's bit pattern, so 1.0f is passed as 0x3F800000 and not
// as the integer 1. The numbers have gaps, so a table indexed by state has unused slots.
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    // Listed with the other fog states although 35 comes before D3DRS_FOGSTART; the list is not
    // strictly in numeric order.
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    // The constant colour that a texture stage reads through D3DTA_TFACTOR.
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    // The four material source states take D3DMATERIALCOLORSOURCE values and matter in
    // fixed-function lighting, while D3DRS_COLORVERTEX is on.
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    // A bit mask, not a switch: bit i turns on clip plane i, so planes 0 and 2 together are 0x5
    // and all six are 0x3F.
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_POINTSIZE_MAX = 166,
    // A mask with red 1, green 2, blue 4 and alpha 8: 0xF writes the whole pixel and 0x7 leaves
    // the target's alpha alone. The numbered variants further down do the same for render targets
    // 1 to 3.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_MINTESSELLATIONLEVEL = 178,
    D3DRS_MAXTESSELLATIONLEVEL = 179,
    D3DRS_ADAPTIVETESS_Z = 182,
    // With this on, the D3DRS_CCW_ states apply to counter-clockwise triangles and the plain
    // stencil states to clockwise ones. Culling has to be off for both sides to reach the stencil
    // buffer.
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    // While this is off, alpha is blended with the colour factors and operation, and the three
    // alpha states after it have no effect.
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    // The highest state number. D3DRS_COUNT must stay one above it (209 + 1 = 210), so a state
    // added beyond this one has to raise the count as well.
    D3DRS_BLENDOPALPHA = 209,
};
// Render states are numbered 0..209.
constexpr DWORD D3DRS_COUNT = 210;

// The name says which winding is thrown away. Front faces are clockwise here, so CCW is the usual
// back-face culling, and no culling is 1, not 0.
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2 };
enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };
// Less one, the value is a mask of the outcomes that pass: 1 for less, 2 for equal, 4 for greater.
// LESSEQUAL is 4, and 4 - 1 = 3 = 1 + 2. OpenGL's comparison functions come in the same order, so
// the numbers differ by a constant.
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
// The SAT forms stop at the ends of the range and the plain forms wrap: on 8 bits, INCRSAT keeps
// 255 while INCR turns it into 0. OpenGL names them the other way about, its GL_INCR being the
// clamping one and GL_INCR_WRAP the wrapping one.
enum D3DSTENCILOP : uint32_t {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    // The two BOTH values are given as the source factor and set both sides: BOTHSRCALPHA means
    // source alpha for the source and its inverse for the destination, overriding the destination
    // factor.
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    D3DBLEND_BLENDFACTOR = 14,
    D3DBLEND_INVBLENDFACTOR = 15,
};
enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };

// As with render states, values are raw DWORDs: the LOD bias is a float's bits and the border
// colour a packed D3DCOLOR. MAXMIPLEVEL names the finest level that may be used, so 0 allows the
// full-size image and 2 skips the two largest.
enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};
enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};
// NONE is meant for the mip filter, where it turns mipmapping off. Minification and mip filters
// are separate states here but one combined setting in OpenGL, so a change to either affects the
// same GL parameter.
enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};
// Sampler stages 0..15.
constexpr DWORD D3D9_SAMPLER_STAGES = 16;

// The ARG0 states hold a third operand, used by the MULTIPLYADD and LERP operations. The numbers
// are sparse and reach 28, which fits below D3D9_TEXTURE_STAGE_STATES.
enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
};
enum D3DMATERIALCOLORSOURCE : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

// DISABLE as a colour operation ends the cascade, so later stages do not run either. ADDSIGNED
// subtracts a half from the sum: 0.75 + 0.5 - 0.5 = 0.75.
enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_MULTIPLYADD = 25,
    // ARG0 is the weight: the result is ARG0 * ARG1 + (1 - ARG0) * ARG2. A weight of 0.25 over 1.0
    // and 0.0 gives 0.25.
    D3DTOP_LERP = 26,
};
// The low four bits of an argument select its source and the bits above modify it, so compare the
// source only after masking with 0xF. At stage 0 CURRENT has no earlier result to read and means
// the diffuse colour.
constexpr DWORD D3DTA_DIFFUSE = 0;
constexpr DWORD D3DTA_CURRENT = 1;
constexpr DWORD D3DTA_TEXTURE = 2;
constexpr DWORD D3DTA_TFACTOR = 3;
constexpr DWORD D3DTA_SPECULAR = 4;
constexpr DWORD D3DTA_TEMP = 5;
// Added to a source, this takes one minus its value: texture with complement is 0x12.
// ALPHAREPLICATE copies the source's alpha into the colour channels first, as in 0x22 for the
// texture's alpha.
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;
constexpr DWORD D3DTTFF_COUNT3 = 3;
// The upper half of TEXCOORDINDEX names a generated coordinate and the lower half a coordinate
// set, so 0x10002 is the camera-space normal with index 2. The upper values are numbers, not
// flags: 0x30000 is the reflection vector, not normal and position together.
constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;
constexpr DWORD D3DTSS_TCI_SPHEREMAP = 0x40000;
// Combined with a coordinate count, this divides by the last counted coordinate: 0x103 transforms
// three and divides by the third.
constexpr DWORD D3DTTFF_PROJECTED = 0x100;
// Texture stages 0..7, states 0..31.
constexpr DWORD D3D9_TEXTURE_STAGES = 8;
// Sized to cover the highest state listed, 28. An array of stage states needs 8 * 32 = 256
// entries.
constexpr DWORD D3D9_TEXTURE_STAGE_STATES = 32;

// The values are far apart, with the world matrix at 256, so they need mapping before they can
// index a small table.
enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};

enum D3DLIGHTTYPE : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
constexpr DWORD D3D9_MAX_LIGHTS = 8;
// Plane i belongs to bit i of D3DRS_CLIPPLANEENABLE, so valid indices are 0 to 5.
constexpr DWORD D3D9_MAX_CLIP_PLANES = 6;

// For the float types the value is the component count less one, which gives the size in bytes as
// (type + 1) * 4: FLOAT3 is 2, hence 12. D3DCOLOR does not follow this; it is four bytes that
// reach the shader as four values from 0 to 1.
enum D3DDECLTYPE : uint8_t {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    // The type of the element that ends a declaration, not of real vertex data.
    D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLMETHOD : uint8_t { D3DDECLMETHOD_DEFAULT = 0 };

// ---------------------------------------------------------------------------------------------
// Structures

struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD DevCaps;
    DWORD TextureCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxAnisotropy;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD MaxUserClipPlanes;
    DWORD MaxStreams;
    // Carries the shader-kind tag in its upper half, so read it through the D3DSHADER_VERSION
    // helpers instead of comparing it with a plain number.
    DWORD VertexShaderVersion;
    // Counted in registers of four floats, the same unit as the counts of
    // SetVertexShaderConstantF.
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    DWORD VendorId;
    DWORD DeviceId;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

// Passed to both CreateDevice and Reset through a pointer that is not const; in Direct3D 9 the
// call may fill in fields, such as a back buffer size left at zero for a windowed device. Keep the
// structure writable and reread it afterwards.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

// The second corner lies outside the rectangle: 10, 10, 20, 30 covers 10 columns and 20 rows.
struct D3DRECT {
    LONG x1;
    LONG y1;
    LONG x2;
    LONG y2;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, which may exceed the width times the pixel size. Step rows
    // by Pitch, never by a computed width; in block-compressed formats one step is a row of 4x4
    // blocks.
    INT Pitch;
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

// Maps 8-bit channel values to 16-bit output. The neutral ramp is i * 257, which takes 0 to 0 and
// 255 to 65535.
struct D3DGAMMARAMP {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// One vertex input: where it lies in its stream, its type and the usage pair that links it to a
// shader input. Type, Method and Usage are plain bytes so that the record stays at eight.
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
// Two 16-bit fields and four bytes make 8 with no padding. The check catches a field change that
// would alter the layout of element arrays.
static_assert(sizeof(D3DVERTEXELEMENT9) == 8);

struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    float Power;
};

// The type decides which fields count: a directional light has no use for position, range or
// attenuation, and the cone fields serve spots. Attenuation divides by A0 + A1 * d + A2 * d * d,
// so 1, 0 and 0.25 at distance 2 give 1 / 2.
struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};

// ---------------------------------------------------------------------------------------------
// Objects

class IDirect3DDevice9;
class IDirect3DSurface9;

class IDirect3DResource9 : public IUnknown {
public:
    virtual D3DRESOURCETYPE GetType() = 0;
    virtual void PreLoad() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The returned surface is a counted reference under the COM rules, so the caller must Release
    // it when done.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // Must be paired with UnlockRect on the same level, and the pointer is good only until then. A
    // null rect means the whole level.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

class IDirect3DCubeTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
};

// Adds nothing to the base class, so through this interface a volume texture can be created, bound
// and asked for its level count, but not locked.
class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {};

class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
    // Offset and size are in bytes, not vertices. Zero for both locks the whole buffer in Direct3D
    // 9.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

// These three have no methods beyond reference counting; their work is done by handing them to the
// device. Being separate types, they let the compiler reject a vertex shader given where a pixel
// shader is wanted.
class IDirect3DVertexDeclaration9 : public IUnknown {};
class IDirect3DVertexShader9 : public IUnknown {};
class IDirect3DPixelShader9 : public IUnknown {};

// The order is Issue with BEGIN, the draws to be measured, Issue with END, then GetData until it
// stops answering S_FALSE. Reading a frame or more later avoids stalling on the GPU.
class IDirect3DQuery9 : public IUnknown {
public:
    virtual D3DQUERYTYPE GetType() = 0;
    virtual DWORD GetDataSize() = 0;
    virtual HRESULT Issue(DWORD flags) = 0;
    // S_OK with the data when the result is in, S_FALSE while it is not.
    virtual HRESULT GetData(void* data, DWORD size, DWORD flags) = 0;
};

class IDirect3DSwapChain9 : public IUnknown {
public:
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
};

// Drawing depends on state set beforehand: targets, shaders or fixed-function stages, streams and
// constants stay in force until replaced. A frame runs BeginScene, draws, EndScene, Present. The
// Get methods that return an object through a pointer hand over a reference the caller must
// Release.
class IDirect3DDevice9 : public IUnknown {
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) = 0;
    // In Direct3D 9 this fails while D3DPOOL_DEFAULT resources are still held, and on success puts
    // states back to their defaults. A caller therefore releases, resets, recreates and then sets
    // its states again.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirty) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    virtual void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) = 0;

    // Zero levels asks for the full mip chain down to 1x1: 256x64 gives 9 levels, since the longer
    // side decides.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
    // Length is in bytes, while the format sets the index width, so 300 indices take 600 bytes at
    // 16 bits and 1200 at 32.
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* shared) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                              IDirect3DSurface9** surface, HANDLE* shared) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* shared) = 0;
    // Copies from the GPU into a system-memory surface of the same size and format. It has to wait
    // for pending drawing, which makes it costly within a frame.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    virtual HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) = 0;
    virtual HRESULT EvictManagedResources() = 0;

    // Setting target 0 also resets the viewport to the whole new target in Direct3D 9, so a
    // smaller viewport must be set after this call, not before.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // With a count of 0 and null rects the whole viewport is cleared. Flags choose which buffers
    // are touched; the colour, z and stencil values of the others are ignored.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
    // Stores the light's description without turning it on; LightEnable does that separately.
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    // Four floats a, b, c, d; points where a*x + b*y + c*z + d*w is negative are cut away. The
    // plane is in world space for fixed-function vertices but in clip space with a vertex shader,
    // so switching between them means recomputing it.
    virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
    virtual HRESULT GetClipPlane(DWORD index, float* plane) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    // D3D_OK when the current shaders and states can be drawn; *passes becomes 1.
    virtual HRESULT ValidateDevice(DWORD* passes) = 0;
    virtual HRESULT SetSoftwareVertexProcessing(BOOL software) = 0;
    virtual BOOL GetSoftwareVertexProcessing() = 0;

    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    // The base is added to each index after it is read, and minVertexIndex is relative to that
    // base. With base 100, minimum 0 and 50 vertices, vertices 100 to 149 are used; startIndex 30
    // with 10 listed triangles reads indices 30 to 59.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;
    // Vertices come straight from the caller's memory, so no buffer is needed, and the data can be
    // reused once the call returns. In Direct3D 9 it leaves stream 0 unset, so bind the stream
    // again before a buffered draw.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) = 0;

    // No count is passed: the array must finish with the end element of type D3DDECLTYPE_UNUSED.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
    // Count is in registers of four floats, so a 4x4 matrix is count 4 and reads 16 floats;
    // starting at register 10 it fills 10 to 13.
    virtual HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT count) = 0;
    virtual HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT count) = 0;
    // Offset and stride are in bytes, and the stride must match the layout the current declaration
    // describes for this stream.
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT count) = 0;
    virtual HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT count) = 0;
    virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;
};

// What can be asked before a device exists: the adapters, their modes, and the formats and
// capabilities they support. CreateDevice comes last, with parameters chosen from those answers.
class IDirect3D9 : public IUnknown {
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    // Mode runs from 0 to one less than GetAdapterModeCount gives for the same adapter and format.
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    // A depth format that is supported by itself may still not work beside a given colour format,
    // so this pair check follows CheckDeviceFormat.
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// The Direct3D object; null unless sdkVersion is D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
