/*
 * Wraps an ODE quad-tree space in a vzGeom, so that a whole group of geometries can itself be
 * placed in another space as one geometry.
 */
#include "engine/physics/quad_tree_space.h"

#include "engine/physics/ode_convert.h"
#include "engine/physics/physics_world.h"

namespace {

dGeomID MakeQuadTree(const vzVec3& centre, const vzVec3& extents, int32_t depth) {
    dSpaceID space = CreateQuadTreeSpace(centre, extents, depth);
    // The wrappers own their geometries: destroying the space must not destroy them.
    dSpaceSetCleanup(space, 0);
    // In ODE a space is also a geometry, so one handle serves the base class and, cast back, the
    // space calls below.
    return reinterpret_cast<dGeomID>(space);
}

}  // namespace

vzQuadTreeSpace::vzQuadTreeSpace(const vzVec3& centre, const vzVec3& extents, int32_t depth)
    : vzGeom(MakeQuadTree(centre, extents, depth)) {
    flags |= AlwaysTest;
}

void vzQuadTreeSpace::Add(vzGeom* geom) {
    if (!geom || geom == this) return;
    const dGeomID g = geom->GetOdeGeom();
    if (dGeomGetSpace(g)) return;  // already in a space
    dSpaceAdd(reinterpret_cast<dSpaceID>(GetOdeGeom()), g);
}

void vzQuadTreeSpace::Remove(vzGeom* geom) {
    if (!geom) return;
    const dSpaceID space = reinterpret_cast<dSpaceID>(GetOdeGeom());
    const dGeomID g = geom->GetOdeGeom();
    // ODE expects the space that really holds the geometry, so one held elsewhere or nowhere is
    // left alone.
    if (dGeomGetSpace(g) == space) dSpaceRemove(space, g);
}

void vzQuadTreeSpace::Clean() { dSpaceClean(reinterpret_cast<dSpaceID>(GetOdeGeom())); }
