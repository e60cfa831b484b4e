// The COM vocabulary shared by the DirectX-shaped layers: result codes, GUIDs and the
// reference-counted object base. There is no COM here; only what the callers use is declared,
// with the documented numeric values.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

using HRESULT = int32_t;
using ULONG = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using CHAR = char;
using WCHAR = char16_t;
using UINT_PTR = uintptr_t;
using LPVOID = void*;
using LPCWSTR = const char16_t*;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
using REFGUID = const GUID&;
using REFIID = const GUID&;
using LPCGUID = const GUID*;

// An instance handle is not used; window handles are declared in win32.h.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// There is no COM here; the calls exist so that callers can keep their pairs.
inline HRESULT CoInitialize(void*) { return S_OK; }
inline void CoUninitialize() {}

struct IUnknown {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// Releases an interface pointer that may be null and clears it.
template <class T>
void ReleaseCom(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

constexpr int MAX_PATH = 260;
