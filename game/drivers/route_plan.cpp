// The route search, the nearest linked node, the line goal and the placement facing.
#include "game/drivers/route_plan.h"

#include <algorithm>
#include <cmath>

#include "game/vehicles/car_math.h"

// Finds routes over linked path nodes and supplies the small geometric steps for following them.
// The search moves entries from the sorted open list to the closed list, where each entry's parent
// is an index into the closed list, so the route is read backwards and reversed. It stops as soon
// as an expanded node links to the goal, so the first route found is returned without comparing
// others. The remaining functions keep no state and work on the points or route passed in.
std::vector<PathNode*> vzRoutePlanner::Plan(PathNode* start, PathNode* goal, const vzVec3& point) {
    std::vector<PathNode*> route;
    open.clear();
    closed.clear();
    if (start == nullptr || goal == nullptr) return route;
    open.push_back({-1, start, 0.0f, (start->position - point).Length()});
    while (!open.empty()) {
        const vzRouteEntry entry = open.front();
        open.erase(open.begin());
        closed.push_back(entry);
        // The closed list only grows during a search, so this index stays valid as a parent,
        // unlike a position in the open list.
        const int32_t at = static_cast<int32_t>(closed.size()) - 1;
        PathNode* node = entry.node;
        for (PathNode* next : node->links) {
            if (next == nullptr) continue;
            const bool isClosed =
                std::any_of(closed.begin(), closed.end(), [next](const vzRouteEntry& e) { return e.node == next; });
            if (isClosed) continue;
            // An edge shorter than the bonus has a negative cost: 4 units long gives -6. Closed
            // nodes are not entered again, so such edges cannot keep the search looping.
            const float cost = entry.cost + (next->position - node->position).Length() - kEdgeBonus;
            const float estimate = (next->position - point).Length();
            if (next == goal) {
                for (int32_t i = at; i >= 0; i = closed[i].parent) route.push_back(closed[i].node);
                std::reverse(route.begin(), route.end());
                route.push_back(goal);
                return route;
            }
            // An open entry of the same node: the cheaper of the two stays.
            bool skip = false;
            for (size_t k = open.size(); k-- > 0;) {
                if (open[k].node != next) continue;
                if (open[k].cost + open[k].estimate > cost + estimate)
                    open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
                else
                    skip = true;
                break;
            }
            if (skip) continue;
            const float total = cost + estimate;
            // Searched only after the erase above, which would invalidate an earlier iterator.
            // With totals 5, 8 and 12, a new 8 goes before the 12.
            auto place = std::find_if(open.begin(), open.end(),
                                      [total](const vzRouteEntry& e) { return e.cost + e.estimate > total; });
            open.insert(place, {at, next, cost, estimate});
        }
    }
    return route;
}

PathNode* NearestLinkedNode(std::vector<PathNode>& graph, const vzVec3& point) {
    const int32_t index = FindNearestPathNode(graph, point, false);
    // The pointer leads into the vector's storage, so it dangles once the graph reallocates.
    return index < 0 ? nullptr : &graph[static_cast<size_t>(index)];
}

vzVec3 LineGoal(const vzVec3& a, const vzVec3& b, const vzVec3& p, float offLine) {
    const vzVec3 ab = b - a;
    const float lengthSq = ab.LengthSquared();
    // For a = (0,0,0), b = (100,0,0) and p = (30,0,60), t is 0.3 and the nearest point (30,0,0) is
    // 60 away, so the default offLine of 50 returns it.
    float t = lengthSq > 0.0f ? vzVec3::Dot(p - a, ab) / lengthSq : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const vzVec3 nearest = a + ab * t;
    return (p - nearest).LengthSquared() > offLine * offLine ? nearest : b;
}

vzQuat FacingRotation(const vzVec3& from, const vzVec3& to, const vzQuat& keep) {
    // Points away from the target because the car's forward is -z; height is dropped so that the
    // car stays level.
    vzVec3 back{from.x - to.x, 0.0f, from.z - to.z};
    if (back.LengthSquared() < 1e-6f) return keep;
    back.Normalize();
    const vzVec3 up{0.0f, 1.0f, 0.0f};
    vzVec3 x = vzVec3::Cross(up, back);
    x.Normalize();
    return carmath::FromRows(x, up, back);
}

void AdvanceOnRoute(const std::vector<PathNode*>& route, int32_t& routeIndex, const vzVec3& p, float speed,
                    float reachPerSpeed, float backPerSpeed) {
    const float d = (p - route[static_cast<size_t>(routeIndex) + 1]->position).Length();
    const bool last = static_cast<size_t>(routeIndex) + 2 == route.size();
    if (last ? d < 50.0f : d < speed * reachPerSpeed + 50.0f) {
        ++routeIndex;
    } else if (routeIndex > 0) {
        const float back = (p - route[static_cast<size_t>(routeIndex) - 1]->position).Length();
        // With d = 300, speed 100 and backPerSpeed 1, the index steps back when the previous node
        // is closer than 200.
        if (d - speed * backPerSpeed > back) --routeIndex;
    }
}
