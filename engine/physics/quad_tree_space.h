// A quad-tree space used as one geometry of another space (for example the dynamic objects of a
// level). Always tested: its owner's msg::vzCollisionCull decides whether its contents are visited.
#pragma once

#include "engine/physics/geom.h"

class vzQuadTreeSpace : public vzGeom {
public:
    // Centre and extents of the root block, and the tree's depth. Sets AlwaysTest.
    vzQuadTreeSpace(const vzVec3& centre, const vzVec3& extents, int32_t depth);

    // The space holds its geometries without owning them. Call these outside collision passes.
    virtual void Add(vzGeom* geom);
    virtual void Remove(vzGeom* geom);
    void Clean();
};
