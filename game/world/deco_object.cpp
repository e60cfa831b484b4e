// The decorative objects that travel the decoration path.
#include "game/world/deco_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "game/world/path_graph.h"
#include "game/world/visibility_grid.h"
#include "game/world/world.h"
#include "platform/d3dx/d3dx9_math.h"

namespace {

constexpr float kPi = 3.1415927f;

// A decoration node keeps its speed as float bits.
float NodeSpeed(const PathNode& node) {
    // Copies the bits instead of converting the value: the bits 0x3F800000 read as 1.0, while a
    // cast of the same integer would give 1065353216.
    float speed;
    std::memcpy(&speed, &node.stop, sizeof(speed));
    return speed;
}

}  // namespace

vzDecoObject::vzDecoObject() {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzSceneAdd, OnSceneAdd);
    VZ_ON(msg::vzSceneDel, OnSceneDel);
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzRender, OnRender);
}

vzDecoObject::~vzDecoObject() = default;

PathNode* vzDecoObject::RouteNode(int32_t index) {
    std::vector<PathNode>& nodes = DecorationPath().nodes;
    // The pointer leads into the path's own vector, so it holds only until that vector grows or is
    // replaced. An index out of range gives null.
    return index >= 0 && index < static_cast<int32_t>(nodes.size()) ? &nodes[static_cast<size_t>(index)] : nullptr;
}

vzQuat vzDecoObject::LookAlong(const vzVec3& direction) {
    vzVec3 z = direction;
    z.Normalize();
    // The order of the factors keeps the basis right: for z = (0, 0, 1) this gives x = (1, 0, 0),
    // and z cross x then gives y = (0, 1, 0).
    vzVec3 x = vzVec3::Cross(vzVec3{0.0f, 1.0f, 0.0f}, z);
    // Straight up or down: any horizontal axis will do.
    if (x.LengthSquared() < 1e-12f) x = vzVec3{1.0f, 0.0f, 0.0f};
    x.Normalize();
    const vzVec3 y = vzVec3::Cross(z, x);
    vzMatrix m;
    const vzVec3 rows[3] = {x, y, z};
    for (int32_t r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return QuaternionFromMatrix(m);
}

void vzDecoObject::OnGameReset() {
    speed = 0.0f;
    PathNode* start = route.empty() ? nullptr : RouteNode(route[0]);
    // With fewer than two route entries the target is null, which OnUpdate takes as standing
    // still.
    target = route.size() > 1 ? RouteNode(route[1]) : nullptr;
    if (start == nullptr || target == nullptr) return;
    position = start->position;
    orientation = LookAlong(target->position - position);
}

void vzDecoObject::OnUpdate(float* dt) {
    if (dt == nullptr || target == nullptr) return;
    const float h = *dt;
    const vzQuat aim = LookAlong(target->position - position);
    D3DXQUATERNION from{orientation.x, orientation.y, orientation.z, orientation.w};
    D3DXQUATERNION to{aim.x, aim.y, aim.z, aim.w};
    D3DXQUATERNION turned;
    // The clamp keeps a step longer than a second from turning past the aim.
    D3DXQuaternionSlerp(&turned, &from, &to, std::clamp(h, 0.0f, 1.0f));
    orientation = vzQuat{turned.x, turned.y, turned.z, turned.w};
    orientation.Normalize();
    vzMatrix r;
    r.FromQuat(orientation);
    // Moves along the axis it faces after the turn, not straight at the node, so it rounds corners
    // in a curve.
    position = position + vzVec3{r.m[2][0], r.m[2][1], r.m[2][2]} * (speed * h);
    const vzVec3 e = model ? model->box.halfExtents : vzVec3{};
    // This is compared with a squared distance: at speed 8 with half extents (1, 1, 1) it is
    // max(16, 3) = 16, so the node counts as reached within 4 units.
    const float reach = std::max(2.0f * speed, e.x * e.x + e.y * e.y + e.z * e.z);
    if ((target->position - position).LengthSquared() < reach) {
        PathNode* next = PickNextLink(target, true);
        if (next == nullptr) {
            OnGameReset();
            // The reset can leave the target null, and the speed line below reads through it.
            return;
        }
        target = next;
    }
    // The target may have just changed, so the new node's speed counts. A step of 0.02 s closes 5%
    // of the gap: from 0 toward 10 gives 0.5.
    speed += std::clamp(kSpeedEase * h, 0.0f, 1.0f) * (NodeSpeed(*target) - speed);
}

vzMatrix vzDecoObject::WorldMatrix() const {
    vzMatrix m;
    m.FromQuatAndPosition(orientation, position);
    MatrixRotateAxisPre(m, vzVec3{0.0f, 1.0f, 0.0f}, kPi);
    return m;
}

void vzDecoObject::OnVisTest(vzVisTestInfo* query) {
    if (query == nullptr || query->camera == nullptr) return;
    const float reach = query->camera->farClip * 0.25f;
    // Beyond the reach, the query's visible field is left as it came.
    if ((query->camera->Position() - position).LengthSquared() > reach * reach) return;
    vzBox box;
    if (model) TransformBox(model->box, WorldMatrix(), box);
    query->visible = query->camera->frustum.IsBoxVisible(box) ? 1 : 0;
}

void vzDecoObject::OnRender(vzRenderInfo* info) {
    if (info == nullptr || !model) return;
    const vzMatrix world = WorldMatrix();
    model->Render(&world, info->pass, info->style);
}
