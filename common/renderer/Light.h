// Lights that colour pre-lit vertices in software: a light adds its share to a vertex colour from the
// vertex normal and the material colour. The renderer's gamma value scales every light.
#pragma once

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "common/renderer/Color.h"
#include "core/String.h"

class Light
{
public:
    Light() = default;
    virtual ~Light() = default;

    // The position is not used by these lights; the normal is the vertex normal in the light's frame.
    // With `add` clear an ambient light darkens and a directional light does nothing.
    virtual void Illuminate(const Vector3& position, const Vector3& normal, Color& vertexColor,
                            const Color& materialColor, int add) = 0;
    // Brackets the lighting of one object: expresses the light in the object's own frame and back.
    virtual void Transform(const Vector3& position, const Quat& rotation, const Vector3& scale);
    virtual void RestoreTransform();
    virtual void Update(float seconds);

    String mName;
    Color mColor;
    bool mbEnabled = true;
};

class DirectionalLight : public Light
{
public:
    // The direction the light travels, normalised unless it is zero.
    DirectionalLight(const Vector3& direction, int red, int green, int blue);

    void Illuminate(const Vector3& position, const Vector3& normal, Color& vertexColor,
                    const Color& materialColor, int add) override;
    void Transform(const Vector3& position, const Quat& rotation, const Vector3& scale) override;
    void RestoreTransform() override;

    Vector3 mDirection;
    Vector3 mSavedDirection;
};

class AmbientLight : public Light
{
public:
    explicit AmbientLight(const Color& color);

    void Illuminate(const Vector3& position, const Vector3& normal, Color& vertexColor,
                    const Color& materialColor, int add) override;

    int mKind = 4;
};
