// The engine's small math vocabulary: vectors, quaternions, 4x4 matrices, rectangles, colours,
// boxes, the engine array and scalar helpers.
//
// Conventions (those of Direct3D):
// - a point is a row vector multiplied on the left of a matrix: p' = p x M;
// - a matrix is row-major, m[row][column]; rows 0..2 hold rotation and scale, row 3 the translation;
// - quaternions are stored (x, y, z, w); vzQuat::Multiply(a, b) rotates by a first, then by b;
// - rectangles are half-open: left and top inside, right and bottom outside.
//
// Operations that write "into an output" compute into temporaries first, so the output may be the
// object itself or one of the inputs.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

struct vzMatrix;

// ---------------------------------------------------------------------------------------------
// Scalars

constexpr float MinFloat(float a, float b) { return a < b ? a : b; }
constexpr float MaxFloat(float a, float b) { return a > b ? a : b; }

// 1 above zero, -1 below zero, 0 otherwise (zero, negative zero and NaN).
constexpr float Sign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// The lower bound is tested first: with low above high, v below low gives low, any other v high.
// The type follows v, so Clamp(f, 0, 1) clamps a float.
template <class T>
constexpr T Clamp(T v, std::type_identity_t<T> low, std::type_identity_t<T> high) {
    if (v < low) return low;
    if (v > high) return high;
    return v;
}

// a + (b - a) x t with t clamped to 0..1.
constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp(t, 0.0f, 1.0f); }

// Deletes through the (virtual) destructor when set, then clears the pointer.
template <class T>
void SafeDelete(T*& pointer) {
    if (pointer) {
        delete pointer;
        pointer = nullptr;
    }
}

// Float to integer, truncated toward zero. Values beyond the int32 range saturate and NaN gives 0,
// where a bare cast would be undefined.
int32_t TruncateToInt(float f);

// ---------------------------------------------------------------------------------------------
// Points and vectors

struct vzIntPoint {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const vzIntPoint&) const = default;
};

struct vzVec2 {
    float x = 0.0f;
    float y = 0.0f;

    // Each coordinate truncated toward zero.
    vzIntPoint ToPoint() const;

    bool operator==(const vzVec2&) const = default;
};

struct vzVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    void Add(const vzVec3& b, vzVec3& out) const;  // out = this + b
    void Sub(const vzVec3& b, vzVec3& out) const;  // out = this - b
    void Scale(float s, vzVec3& out) const;  // out = this x s
    void Divide(float s, vzVec3& out) const;  // out = this x (1 / s)
    void Negate(vzVec3& out) const;  // out = -this

    // (a.y b.z - b.y a.z, a.z b.x - b.z a.x, b.y a.x - a.y b.x)
    static vzVec3 Cross(const vzVec3& a, const vzVec3& b);
    static float Dot(const vzVec3& a, const vzVec3& b);

    float LengthSquared() const;
    float Length() const;

    // In place, times 1 / length; a vector of length 0 becomes (0, 0, 1).
    void Normalize();
    // Scaling in place is operator*=.

    // (x, y, z) x the 3x3 block of m: a direction turned by the rotation, without translation.
    void RotateByMatrix(const vzMatrix& m, vzVec3& out) const;
    vzVec3 RotateByMatrix(const vzMatrix& m) const;

    // a + (b - a) x t with t clamped to 0..1 (the float Lerp per coordinate).
    static vzVec3 Lerp(vzVec3 a, vzVec3 b, float t);

    // (x, y, z, 1) x m without division by w: the translation row is added.
    void Transform(const vzMatrix& m, vzVec3& out) const;
    vzVec3 Transform(const vzMatrix& m) const;

    vzVec3 operator+(const vzVec3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    vzVec3 operator-(const vzVec3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    vzVec3 operator-() const { return {-x, -y, -z}; }
    vzVec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    vzVec3& operator+=(const vzVec3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    vzVec3& operator-=(const vzVec3& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    vzVec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    bool operator==(const vzVec3&) const = default;
};

inline vzVec3 operator*(float s, const vzVec3& v) { return v * s; }

// ---------------------------------------------------------------------------------------------
// Quaternions

struct vzQuat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;  // a default quaternion is the identity rotation

    // out = this, then other (rotation of this applied first).
    void Multiply(const vzQuat& other, vzQuat& out) const;
    // out = a, then b.
    static void Multiply(const vzQuat& a, const vzQuat& b, vzQuat& out);

    // this = this, then the rotation about axis by angle (radians); the axis is used as given.
    void RotateAxisAngle(const vzVec3& axis, float angle);
    // The same about (0, 1, 0), (0, 0, 1) and (-1, 0, 0).
    void RotateY(float angle);
    void RotateZ(float angle);
    void RotateNegX(float angle);

    // this = this, then p; p may be this itself (q.MultiplyBy(q) squares q).
    void MultiplyBy(const vzQuat& p) { Multiply(*this, p, *this); }

    // Every component times 1 / length; the zero quaternion becomes the identity.
    void Normalize();

    // (-x, -y, -z, w)
    void Conjugate(vzQuat& out) const;
    vzQuat Conjugate() const;

    bool operator==(const vzQuat&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Matrices

struct vzMatrix {
    float m[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                     {0.0f, 1.0f, 0.0f, 0.0f},
                     {0.0f, 0.0f, 1.0f, 0.0f},
                     {0.0f, 0.0f, 0.0f, 1.0f}};  // a default matrix is the identity

    void Identity();

    // out = a x b: transform by a, then by b.
    static void Multiply(const vzMatrix& a, const vzMatrix& b, vzMatrix& out);
    // out = this x b.
    void Multiply(const vzMatrix& b, vzMatrix& out) const;
    // this = this x b.
    void MultiplyBy(const vzMatrix& b);

    // this = this x translation(v).
    void Translate(const vzVec3& v);
    // this = this x scaling(v).
    void Scale(const vzVec3& v);

    void Transpose(vzMatrix& out) const;

    // Sets the 3x3 block from the unit quaternion and zeros column 3 of rows 0..2; row 3 is kept.
    void FromQuat(const vzQuat& q);
    // FromQuat, then row 3 = (p.x, p.y, p.z, 1); with p = 0 the whole matrix is the rotation.
    void FromQuatAndPosition(const vzQuat& q, const vzVec3& p);
    // Rows 0..2 from three rows of four floats (the row-vector rotation, column 3 forced to 0),
    // then row 3 = (p.x, p.y, p.z, 1).
    void FromRotationAndPosition(const float rows[3][4], const vzVec3& p);

    // out rows 0..2 = the 3x3 product of this and b with 0 in column 3; out's row 3 is left alone.
    // out may be this or b.
    void Multiply3x3(const vzMatrix& b, vzMatrix& out) const;

    // Rows 0..2 of this = rows 0..2 x R, R the rotation about the axis by angle (radians) made
    // from the quaternion (axis sin(angle / 2), cos(angle / 2)); row 3 (the translation) is kept.
    void RotateAxis(const vzVec3& axis, float angle);

    // The inverse of a rotation-and-translation matrix: the transposed 3x3 block and the
    // translation row -t x R^T, ending in 1. out may be this.
    void InvertRigid(vzMatrix& out) const;

    vzMatrix operator*(const vzMatrix& b) const {
        vzMatrix out;
        Multiply(*this, b, out);
        return out;
    }

    bool operator==(const vzMatrix&) const = default;
};

inline constexpr vzMatrix IdentityMatrix{};

// The larger of two floats by reference; the first on ties (and when either is NaN).
inline const float& MaxRef(const float& a, const float& b) { return b > a ? b : a; }
inline float& MaxRef(float& a, float& b) { return b > a ? b : a; }
inline constexpr vzVec3 UnitAxis{0.0f, 0.0f, 1.0f};

// ---------------------------------------------------------------------------------------------
// Rectangles (half-open)

struct vzIntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // left <= x < right and top <= y < bottom.
    bool Contains(const vzIntPoint& p) const;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }

    bool operator==(const vzIntRect&) const = default;
};

struct vzRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    // left <= x < right and top <= y < bottom.
    bool Contains(const vzVec2& p) const;
    // right = x + width, bottom = y + height.
    static vzRect FromPosSize(const vzVec2& position, const vzVec2& size);
    // Each edge truncated toward zero.
    vzIntRect ToIntRect() const;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }

    bool operator==(const vzRect&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Colours

struct vzColour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // r, g, b as 0..255 each times 1/255; alpha as given.
    static vzColour FromBytes(int32_t r, int32_t g, int32_t b, float a);

    bool operator==(const vzColour&) const = default;
};

inline constexpr vzColour ColourWhite{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr vzColour ColourLightGrey{0.75f, 0.75f, 0.75f, 1.0f};
inline constexpr vzColour ColourGrey{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr vzColour ColourDarkGrey{0.25f, 0.25f, 0.25f, 1.0f};
inline constexpr vzColour ColourBlack{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr vzColour ColourRed{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr vzColour ColourGreen{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr vzColour ColourBlue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr vzColour ColourYellow{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr vzColour ColourMagenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr vzColour ColourCyan{0.0f, 1.0f, 1.0f, 1.0f};
inline constexpr vzColour ColourWhiteAlpha100{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr vzColour ColourWhiteAlpha75{1.0f, 1.0f, 1.0f, 0.75f};
inline constexpr vzColour ColourWhiteAlpha50{1.0f, 1.0f, 1.0f, 0.5f};

// ---------------------------------------------------------------------------------------------
// Boxes

struct vzBox {
    vzVec3 centre;
    vzVec3 halfExtents;

    // The twelve edges as corner index pairs, in drawing order.
    static constexpr uint16_t EdgeIndices[24] = {0, 1, 1, 5, 5, 4, 4, 0, 3, 2, 2, 6,
                                                 6, 7, 7, 3, 3, 0, 2, 1, 6, 5, 7, 4};

    // With X, Y, Z the half extents along the axes: 0 c-X-Y-Z, 1 c+X-Y-Z, 2 c+X+Y-Z, 3 c-X+Y-Z,
    // 4 c-X-Y+Z, 5 c+X-Y+Z, 6 c+X+Y+Z, 7 c-X+Y+Z; indices receive EdgeIndices (for line lists).
    void GetEdges(vzVec3 corners[8], uint16_t indices[24]) const;
};

// ---------------------------------------------------------------------------------------------
// The engine array: element pointer and count over C-heap storage (malloc/free), with value
// semantics (copies are deep, moves leave the source empty). Elements need not be trivial: they
// are constructed in place and moved on growth.

namespace vzarray_detail {
[[noreturn]] inline void OutOfMemory() {
    std::fputs("vzArray: out of memory\n", stderr);
    std::abort();
}
}  // namespace vzarray_detail

template <class T>
class vzArray {
    static_assert(alignof(T) <= alignof(std::max_align_t), "vzArray storage comes from malloc");

public:
    vzArray() noexcept = default;
    explicit vzArray(int32_t count) { Resize(count); }
    vzArray(int32_t count, const T& fill) { Resize(count, fill); }
    vzArray(std::initializer_list<T> items) {
        Reserve(static_cast<int32_t>(items.size()));
        for (const T& item : items) Append(item);
    }

    vzArray(const vzArray& other) {
        if (other.m_count == 0) return;
        m_items = Allocate(other.m_count);
        m_capacity = other.m_count;
        for (int32_t i = 0; i < other.m_count; ++i) new (m_items + i) T(other.m_items[i]);
        m_count = other.m_count;
    }
    vzArray(vzArray&& other) noexcept
        : m_items(std::exchange(other.m_items, nullptr)),
          m_count(std::exchange(other.m_count, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)) {}

    vzArray& operator=(const vzArray& other) {
        if (this != &other) {
            vzArray copy(other);
            Swap(copy);
        }
        return *this;
    }
    vzArray& operator=(vzArray&& other) noexcept {
        if (this != &other) {
            vzArray taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }

    ~vzArray() { Clear(); }

    void Swap(vzArray& other) noexcept {
        std::swap(m_items, other.m_items);
        std::swap(m_count, other.m_count);
        std::swap(m_capacity, other.m_capacity);
    }

    int32_t Count() const noexcept { return m_count; }
    bool IsEmpty() const noexcept { return m_count == 0; }
    // Null when the array holds no storage.
    T* Data() noexcept { return m_items; }
    const T* Data() const noexcept { return m_items; }

    T& operator[](int32_t i) {
        assert(i >= 0 && i < m_count);
        return m_items[i];
    }
    const T& operator[](int32_t i) const {
        assert(i >= 0 && i < m_count);
        return m_items[i];
    }

    T* begin() noexcept { return m_items; }
    T* end() noexcept { return m_items + m_count; }
    const T* begin() const noexcept { return m_items; }
    const T* end() const noexcept { return m_items + m_count; }

    // New storage of exactly count elements: the first min(old, new) elements stay, new ones
    // are copies of fill. A count of 0 (or less) frees the storage.
    void Resize(int32_t count, const T& fill) {
        if (count <= 0) {
            Clear();
            return;
        }
        T* items = Allocate(count);
        // The fill copies are made before the old storage goes, so fill may be an element.
        for (int32_t i = m_count; i < count; ++i) new (items + i) T(fill);
        Relocate(items, m_count < count ? m_count : count);
        m_capacity = count;
        m_count = count;
    }
    // As above with value-initialised new elements (zero for numbers).
    void Resize(int32_t count) { Resize(count, T()); }

    // Room for at least capacity elements without reallocation.
    void Reserve(int32_t capacity) {
        if (capacity <= m_capacity) return;
        T* items = Allocate(capacity);
        Relocate(items, m_count);
        m_capacity = capacity;
    }

    template <class... Args>
    T& Emplace(Args&&... args) {
        if (m_count < m_capacity) return *new (m_items + m_count++) T(std::forward<Args>(args)...);
        if (m_count == INT32_MAX) vzarray_detail::OutOfMemory();
        int32_t capacity = 4;
        if (m_capacity >= 4) capacity = m_capacity > INT32_MAX / 2 ? INT32_MAX : m_capacity * 2;
        T* items = Allocate(capacity);
        // Constructed before the old storage goes, so the arguments may refer to elements.
        new (items + m_count) T(std::forward<Args>(args)...);
        const int32_t count = m_count;
        Relocate(items, count);
        m_capacity = capacity;
        m_count = count + 1;
        return m_items[count];
    }
    void Append(const T& item) { Emplace(item); }
    void Append(T&& item) { Emplace(std::move(item)); }

    // Removes one element, keeping the order of the others.
    void RemoveAt(int32_t index) {
        assert(index >= 0 && index < m_count);
        for (int32_t i = index; i + 1 < m_count; ++i) m_items[i] = std::move(m_items[i + 1]);
        m_items[--m_count].~T();
    }

    // Destroys the elements and frees the storage.
    void Clear() noexcept {
        DestroyRange(0, m_count);
        std::free(m_items);
        m_items = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

    bool operator==(const vzArray& other) const {
        if (m_count != other.m_count) return false;
        for (int32_t i = 0; i < m_count; ++i)
            if (!(m_items[i] == other.m_items[i])) return false;
        return true;
    }

private:
    static T* Allocate(int32_t count) {
        void* p = std::malloc(static_cast<size_t>(count) * sizeof(T));
        if (!p) vzarray_detail::OutOfMemory();
        return static_cast<T*>(p);
    }

    void DestroyRange(int32_t from, int32_t to) noexcept {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int32_t i = from; i < to; ++i) m_items[i].~T();
    }

    // Moves the first keep elements into items, destroys every old element, frees the old
    // storage and adopts items. The caller sets count and capacity.
    void Relocate(T* items, int32_t keep) {
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (keep > 0) std::memcpy(static_cast<void*>(items), m_items, static_cast<size_t>(keep) * sizeof(T));
        } else {
            for (int32_t i = 0; i < keep; ++i) new (items + i) T(std::move(m_items[i]));
        }
        DestroyRange(0, m_count);
        std::free(m_items);
        m_items = items;
    }

    T* m_items = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// The byte array.
using vzByteArray = vzArray<uint8_t>;

// ---------------------------------------------------------------------------------------------

static_assert(std::is_standard_layout_v<vzVec2> && sizeof(vzVec2) == 8);
static_assert(std::is_standard_layout_v<vzVec3> && sizeof(vzVec3) == 12);
static_assert(std::is_standard_layout_v<vzQuat> && sizeof(vzQuat) == 16);
static_assert(std::is_standard_layout_v<vzMatrix> && sizeof(vzMatrix) == 64);
static_assert(std::is_standard_layout_v<vzRect> && sizeof(vzRect) == 16);
static_assert(std::is_standard_layout_v<vzIntRect> && sizeof(vzIntRect) == 16);
static_assert(std::is_standard_layout_v<vzColour> && sizeof(vzColour) == 16);
static_assert(std::is_standard_layout_v<vzBox> && sizeof(vzBox) == 24);

// ---------------------------------------------------------------------------------------------
// Matrix and quaternion helpers shared by the renderer and the world

// The axis-aligned box that holds the box transformed by m: the centre is transformed as a point
// (translation added), the half extents go through the absolute values of the 3x3 block.
void TransformBox(const vzBox& box, const vzMatrix& m, vzBox& out);

// m = R x m (R applied first), R the rotation by angle (radians) about the axis through the
// origin, made from the quaternion (axis sin(angle / 2), cos(angle / 2)); the axis is used as
// given.
void MatrixRotateAxisPre(vzMatrix& m, const vzVec3& axis, float angle);
// m = m x R (R applied last), R as above.
void MatrixRotateAxisPost(vzMatrix& m, const vzVec3& axis, float angle);

// The rotation quaternion (x, y, z, w) of the upper 3x3 block of m, which must be a rotation.
vzQuat QuaternionFromMatrix(const vzMatrix& m);
