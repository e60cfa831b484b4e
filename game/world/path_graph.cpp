// The navigation graphs: node records, nearest-node and next-node queries, spawn pickers and
// the debug drawing.
#include "game/world/path_graph.h"

#include <cstdlib>
#include <cstring>

#include "engine/render/video.h"

// Traffic graphs keep a float in the integer field. Copying the bytes keeps its bit pattern, where
// a cast would convert the number: 1.0 is stored as 0x3F800000.
float PathNode::Value() const {
    float v;
    std::memcpy(&v, &value, sizeof(v));
    return v;
}

void PathNode::SetValue(float v) { std::memcpy(&value, &v, sizeof(v)); }

namespace {

// Ten tries, as the walkers have always done.
constexpr int32_t kNextTries = 10;
// Tries of the non-quick spawn pickers.
constexpr int32_t kSpawnTries = 1000;

// Shared by both node types. A lone link is returned even when it is the previous node, so a
// walker turns back at a dead end.
template <class Node>
Node* PickRandom(Node* self, Node* previous) {
    const size_t n = self->links.size();
    if (n == 1) return self->links[0];
    if (n == 0) return self;
    for (int32_t t = 0; t < kNextTries; ++t) {
        Node* candidate = self->links[static_cast<size_t>(std::rand()) % n];
        if (candidate != previous) return candidate;
    }
    // With two different links, one of them the previous node, all ten draws miss the other about
    // once in 1024 calls, and the walker then turns back.
    return previous;
}

// Height is left out and no root is taken, so results are compared with squared radii or with each
// other.
float HorizontalDistanceSq(const vzVec3& a, const vzVec3& b) {
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// An empty view list accepts the point.
bool AcceptedByAll(const vzVec3& point, const std::vector<vzSpawnView>& views) {
    for (const vzSpawnView& view : views)
        if (!IsPointInView(point, view)) return false;
    return true;
}

// Draws nodes at random and may draw the same one twice, so -1 means that no try succeeded, not
// that no node qualifies.
template <class Node>
int32_t PickAccepted(const std::vector<Node>& nodes, const std::vector<vzSpawnView>& views, int32_t tries) {
    // Also keeps the remainder below from dividing by zero.
    if (nodes.empty()) return -1;
    const uint32_t count = static_cast<uint32_t>(nodes.size());
    for (int32_t t = 0; t < tries; ++t) {
        const uint32_t index = static_cast<uint32_t>(std::rand()) % count;
        if (AcceptedByAll(nodes[index].position, views)) return static_cast<int32_t>(index);
    }
    return -1;
}

// Trial division up to the square root: for 49 the divisor 7 is still tried, since 7 * 7 <= 49.
bool IsPrime(int32_t n) {
    if (n < 2) return false;
    for (int32_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

}  // namespace

PathNode* PathNode::PickNextRandom(PathNode* previous) { return PickRandom(this, previous); }

vzPlacement* vzPlacement::PickNextRandom(vzPlacement* previous) { return PickRandom(this, previous); }

PathNode DefaultPathNode() {
    PathNode node;
    node.SetValue(1.0f);
    return node;
}

std::vector<PathNode>& FirstPathGraph() {
    static std::vector<PathNode> graph{DefaultPathNode()};
    return graph;
}

std::vector<PathNode>& SecondPathGraph() {
    static std::vector<PathNode> graph{DefaultPathNode()};
    return graph;
}

std::vector<vzPlacement>& PedestrianPathGraph() {
    static std::vector<vzPlacement> graph;
    return graph;
}

vzDecoPath& DecorationPath() {
    static vzDecoPath path;
    return path;
}

std::vector<int32_t>& PathNodeIds() {
    static std::vector<int32_t> ids;
    return ids;
}

// The graphs hold their nodes by value and links point at nodes, so every node pointer taken
// earlier is invalid after this call.
void ClearPathGraphs() {
    FirstPathGraph().assign(1, DefaultPathNode());
    SecondPathGraph().assign(1, DefaultPathNode());
    PedestrianPathGraph().clear();
    DecorationPath() = vzDecoPath();
    PathNodeIds().clear();
}

int32_t FindNearestPathNode(const std::vector<PathNode>& nodes, const vzVec3& point, bool sampled) {
    // Distances are squared, so a node more than about 31,600 units away in x and z is not found.
    // The strict comparison keeps the first of equally near nodes.
    float best = 1e9f;
    int32_t found = -1;
    const int32_t count = static_cast<int32_t>(nodes.size());
    if (sampled) {
        if (count == 0) return -1;
        // Node 0 is visited at every stride: with 10 nodes and a stride of 4 the visited ones are
        // 0, 4 and 8.
        const int32_t stride = std::rand() % 10 + 1;
        for (int32_t i = 0; i < count; i += stride) {
            const float d = HorizontalDistanceSq(nodes[i].position, point);
            if (d < best) {
                best = d;
                found = i;
            }
        }
        return found;
    }
    for (int32_t i = 0; i < count; ++i) {
        // A graph that holds just its default node therefore gives -1 here.
        if (nodes[i].links.empty()) continue;
        const float d = HorizontalDistanceSq(nodes[i].position, point);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

// Draws advance the caller's state instead of using rand(), so equal states give equal choices.
// The one-link and no-link cases return without touching it.
PathNode* PickNextPathNode(PathNode* node, uint32_t* state, PathNode* previous, bool force) {
    if (node == nullptr) return nullptr;
    if (node->Stopped() && !force) return nullptr;
    const size_t n = node->links.size();
    if (n == 1) return node->links[0];
    if (n == 0) return node;
    for (int32_t t = 0; t < kNextTries; ++t) {
        *state = *state * 1664525u + 1013904223u;
        // The state's magnitude as a signed value, then taken unsigned.
        const int32_t s = static_cast<int32_t>(*state);
        // Negating as unsigned also works for the lowest integer. State 0xFFFFFFFF reads as -1,
        // has magnitude 1 and picks link 1 of 3.
        const uint32_t magnitude = s < 0 ? 0u - static_cast<uint32_t>(s) : static_cast<uint32_t>(s);
        PathNode* candidate = node->links[magnitude % n];
        if (candidate != previous) return candidate;
    }
    // PickRandom falls back to the previous node here; this one gives null, which the caller has
    // to handle.
    return nullptr;
}

PathNode* PickNextLink(PathNode* node, bool any) {
    if (node == nullptr || node->links.empty()) return nullptr;
    const size_t n = node->links.size();
    const size_t start = static_cast<size_t>(std::rand()) % n;
    // Visits each link once from a random start, wrapping round: with 4 links and start 3 the
    // order is 3, 0, 1, 2. Null therefore proves that none qualifies.
    for (size_t k = 0; k < n; ++k) {
        PathNode* link = node->links[(start + k) % n];
        if ((link->value & 0x3FFFFFFFu) != 0) continue;
        if (!any && (link->value & 0x40000000u) != 0) continue;
        return link;
    }
    return nullptr;
}

void BuildStrideList(vzDecoPath& path) {
    const int32_t n = static_cast<int32_t>(path.nodes.size());
    // With 1000 nodes p runs from 5 to 9 and gives 5 and 7. With 150 it tries only 0, so the
    // stride 1 is added. Strides are appended, never cleared.
    for (int32_t p = n / 200; p < n / 100; ++p)
        if (IsPrime(p)) path.strides.push_back(p);
    if (path.strides.empty()) path.strides.push_back(1);
}

bool IsPointInView(const vzVec3& point, const vzSpawnView& view) {
    const float d2 = HorizontalDistanceSq(point, view.centre);
    // Both edges of the ring are excluded, so a default view with its zero radii accepts no point.
    if (!(d2 < view.outerSq && d2 > view.innerSq)) return false;
    if (!view.usePlanes) return true;
    // Only the widened frustum is tested. Unlike the ring, the planes take the point's height into
    // account.
    for (const vzFrustumPlane& plane : view.wide.planes)
        if (!(vzVec3::Dot(plane.normal, point) - plane.distance > 0.0f)) return false;
    return true;
}

int32_t PickSpawnPathNode(const std::vector<PathNode>& nodes, const std::vector<vzSpawnView>& views, bool quick) {
    const int32_t count = static_cast<int32_t>(nodes.size());
    // Quick mode tries a third of the node count: 10 nodes give 3 tries, and fewer than 3 nodes
    // give none and so -1.
    return PickAccepted(nodes, views, quick ? (count < 3 ? 0 : count / 3) : kSpawnTries);
}

int32_t PickSpawnPoint(const std::vector<vzPlacement>& nodes, const std::vector<vzSpawnView>& views, bool quick) {
    return PickAccepted(nodes, views, quick ? static_cast<int32_t>(nodes.size()) : kSpawnTries);
}

// The sequential mode tests every node once from a random start, so its -1 is certain; the other
// mode may miss a qualifying node.
int32_t PickSpawnPointForView(const std::vector<vzPlacement>& nodes, const vzSpawnView& view, bool sequential) {
    if (nodes.empty()) return -1;
    const uint32_t count = static_cast<uint32_t>(nodes.size());
    if (sequential) {
        const uint32_t start = static_cast<uint32_t>(std::rand()) % count;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t index = (start + k) % count;
            if (IsPointInView(nodes[index].position, view)) return static_cast<int32_t>(index);
        }
        return -1;
    }
    return PickAccepted(nodes, std::vector<vzSpawnView>{view}, kSpawnTries);
}

void DrawPathGraph(vzVideo* video, const std::vector<PathNode>& nodes, const vzColour& colour) {
    if (video == nullptr) return;
    for (const PathNode& node : nodes) {
        vzVec3 top = node.position;
        top.y += 10.0f;
        video->DrawDebugLine(node.position, top, colour);
        for (const PathNode* link : node.links) video->DrawDebugLine(node.position, link->position, colour);
    }
}
