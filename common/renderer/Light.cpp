/*
 * Computes software lighting for one vertex at a time. For each object, Transform turns a
 * directional light into the object's frame, Illuminate adds to the vertex colour, and
 * RestoreTransform puts the direction back. An ambient light has no direction and uses the empty
 * base versions.
 */
#include "common/renderer/Light.h"

#include "common/renderer/Renderer.h"

namespace
{
// Adds (sign 1) or takes away (sign -1) the contribution's red, green and blue; alpha kept.
void Accumulate(Color& vertex, const Color& contribution, int sign)
{
    vertex.Set(vertex.GetRed() + sign * contribution.GetRed(),
               vertex.GetGreen() + sign * contribution.GetGreen(),
               vertex.GetBlue() + sign * contribution.GetBlue(), vertex.GetAlpha());
}
}  // namespace

void Light::Transform(const Vector3&, const Quat&, const Vector3&) {}

void Light::RestoreTransform() {}

void Light::Update(float) {}

DirectionalLight::DirectionalLight(const Vector3& direction, int red, int green, int blue)
    : mDirection(direction), mSavedDirection(direction)
{
    mColor.Set(red, green, blue, 255);
    // A zero vector has no length to divide by, so it is kept as it is and gives no light.
    if (mDirection.LengthSquared() != 0.0f)
    {
        mDirection.Normalize();
    }
}

void DirectionalLight::Illuminate(const Vector3&, const Vector3& normal, Color& vertexColor,
                                  const Color& materialColor, int add)
{
    // The direction points away from the light, so a surface facing it has a negative dot product.
    // Direction (0,-1,0) with normal (0,1,0) gives 1 times the gamma.
    float intensity = -mDirection.Dot(normal) * TheRenderer().mGamma;
    if (!(intensity > 0.0f))
    {
        return;
    }
    if (!add)
    {
        intensity = -intensity;  // the scaled material clamps to black: nothing changes
    }
    Accumulate(vertexColor, mColor.Modulate(materialColor.Scale(intensity)), 1);
}

void DirectionalLight::Transform(const Vector3&, const Quat& rotation, const Vector3&)
{
    // There is one saved direction, so each Transform needs its RestoreTransform before the next
    // one.
    mSavedDirection = mDirection;
    mDirection = rotation.Inverse().Rotate(mDirection);
}

void DirectionalLight::RestoreTransform()
{
    mDirection = mSavedDirection;
}

AmbientLight::AmbientLight(const Color& color)
{
    mColor = color;
}

void AmbientLight::Illuminate(const Vector3&, const Vector3&, Color& vertexColor, const Color& materialColor,
                              int add)
{
    Accumulate(vertexColor, mColor.Modulate(materialColor.Scale(TheRenderer().mGamma)), add ? 1 : -1);
}
