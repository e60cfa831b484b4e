// vzAttachment: the base of the small objects that hang on a dynamic object as a chain (impact
// sound sets, street lights, traffic lamps), and vzAttachmentHost: what such an object needs of the
// dynamic object it hangs on.
//
// stand-in: the world objects' own vzAttachment (with the dynamic objects' chain rules) replaces
// the class below when dynamic objects land; vzAttachmentHost is the part of vzDynamicObject the
// street lights use (its AddAttachment, its pose and its world box).
#pragma once

#include <cstdint>

#include "engine/core/math.h"

class vzAttachment {
public:
    vzAttachment() = default;
    virtual ~vzAttachment() = default;
    vzAttachment(const vzAttachment&) = delete;
    vzAttachment& operator=(const vzAttachment&) = delete;

    // The object was found visible from the game camera this frame.
    virtual void Render() {}
    // The object was hit at the position.
    virtual void Play(const vzVec3&) {}
    virtual void Hide() {}
    virtual void Show() {}

    vzAttachment* next = nullptr;
    // 1 when another attachment may follow this one (lights and lamps); sound sets stay last.
    uint8_t chainable = 0;
};

class vzAttachmentHost {
public:
    virtual ~vzAttachmentHost() = default;
    // Links the attachment into the object's chain.
    virtual void AddAttachment(vzAttachment* attachment) = 0;
    // The object's pose: rotation rows 0..2, position in row 3.
    virtual vzMatrix AttachmentPose() const = 0;
    // The object's world box (centre and half extents), which a ground pool widens.
    virtual vzBox& AttachmentBox() = 0;
};
