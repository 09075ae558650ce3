// The scene: the show's mushroom, the dancing bloke and the round stone as
// triangle meshes, Z up, in one 3D Studio file. Every vertex is used by a face
// and no two vertices coincide, so other readers count them as we do.
#include <array>
#include <cmath>
#include <numbers>

#include "forge/second_half.h"

namespace forge {
namespace {

using Vec3 = std::array<float, 3>;
using scene3d::SceneObject;

constexpr double Pi = std::numbers::pi;

// A closed surface of revolution about the Z axis: a pole at each end of the
// profile and a ring of `segments` vertices for every (radius, height) between.
// `lopside` pushes the rings off round, more the wider they are.
SceneObject revolve(const char* name, double bottom, double top, const std::vector<std::array<double, 2>>& profile,
                    int segments, double lopside, const Vec3& origin)
{
    SceneObject object;
    object.name = name;
    const int rings = static_cast<int>(profile.size());
    const auto at = [&](double x, double y, double z) {
        object.vertices.push_back(
            {static_cast<float>(origin[0] + x), static_cast<float>(origin[1] + y), static_cast<float>(origin[2] + z)});
    };
    at(0, 0, bottom);
    object.mapping.push_back({0.5f, 0.0f});
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const double a = 2 * Pi * s / segments;
            const double radius = profile[static_cast<size_t>(r)][0] *
                                  (1 + lopside * std::cos(a) * profile[static_cast<size_t>(r)][0]);
            at(radius * std::cos(a), radius * std::sin(a), profile[static_cast<size_t>(r)][1]);
            object.mapping.push_back({static_cast<float>(s) / static_cast<float>(segments),
                                      static_cast<float>(r + 1) / static_cast<float>(rings + 1)});
        }
    }
    at(0, 0, top);
    object.mapping.push_back({0.5f, 1.0f});

    const auto ring = [segments](int r, int s) { return static_cast<uint16_t>(1 + r * segments + (s % segments)); };
    const auto topPole = static_cast<uint16_t>(object.vertices.size() - 1);
    for (int s = 0; s < segments; ++s) object.faces.push_back({0, ring(0, s + 1), ring(0, s)});
    for (int r = 0; r + 1 < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            object.faces.push_back({ring(r, s), ring(r, s + 1), ring(r + 1, s + 1)});
            object.faces.push_back({ring(r, s), ring(r + 1, s + 1), ring(r + 1, s)});
        }
    }
    for (int s = 0; s < segments; ++s) object.faces.push_back({ring(rings - 1, s), ring(rings - 1, s + 1), topPole});
    object.localAxes = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, origin[0], origin[1], origin[2]};
    return object;
}

SceneObject mushroom()
{
    // Foot, stem, the gills under the cap, the rim, the dome.
    const std::vector<std::array<double, 2>> profile = {
        {0.95, 0.05}, {0.80, 0.40}, {0.64, 1.00}, {0.56, 1.70}, {0.58, 2.25}, {1.50, 2.38},
        {2.40, 2.48}, {2.85, 2.70}, {2.75, 3.05}, {2.30, 3.50}, {1.60, 3.90}, {0.80, 4.15},
    };
    return revolve("mushroom", 0.0, 4.25, profile, 20, 0.035, {0, 0, 0});
}

SceneObject stone()
{
    // A squat ball with a few soft dents.
    std::vector<std::array<double, 2>> profile;
    constexpr int Rings = 9;
    for (int r = 1; r <= Rings; ++r) {
        const double phi = Pi * r / (Rings + 1);
        const double bump = 1 + 0.06 * std::sin(3 * phi);
        profile.push_back({1.3 * std::sin(phi) * bump, 0.85 * (1 - std::cos(phi))});
    }
    return revolve("stone", 0.0, 1.7, profile, 16, 0.05, {-4.5f, 1.0f, 0});
}

// One box: centre, half sizes, a tilt about the Y axis (arms and legs swing
// sideways in the front view).
void addBox(SceneObject& object, const Vec3& centre, const Vec3& half, double tilt)
{
    const auto base = static_cast<uint16_t>(object.vertices.size());
    const double c = std::cos(tilt);
    const double s = std::sin(tilt);
    for (int k = 0; k < 8; ++k) {
        const double x = (k & 1) ? half[0] : -half[0];
        const double y = (k & 2) ? half[1] : -half[1];
        const double z = (k & 4) ? half[2] : -half[2];
        object.vertices.push_back({static_cast<float>(centre[0] + c * x + s * z), static_cast<float>(centre[1] + y),
                                   static_cast<float>(centre[2] - s * x + c * z)});
        object.mapping.push_back({(k & 1) ? 1.0f : 0.0f, (k & 4) ? 1.0f : 0.0f});
    }
    // Two triangles per side, wound outwards.
    constexpr std::array<std::array<int, 4>, 6> Sides = {{
        {0, 2, 3, 1},  // bottom (z-)
        {4, 5, 7, 6},  // top (z+)
        {0, 1, 5, 4},  // front (y-)
        {2, 6, 7, 3},  // back (y+)
        {0, 4, 6, 2},  // left (x-)
        {1, 3, 7, 5},  // right (x+)
    }};
    for (const auto& q : Sides) {
        const auto v = [&](int i) { return static_cast<uint16_t>(base + q[static_cast<size_t>(i)]); };
        object.faces.push_back({v(0), v(1), v(2)});
        object.faces.push_back({v(0), v(2), v(3)});
    }
}

SceneObject dancer()
{
    SceneObject object;
    object.name = "dancer";
    const float x0 = 4.5f;
    addBox(object, {x0, 0, 3.0f}, {0.55f, 0.30f, 0.80f}, 0.08);            // torso
    addBox(object, {x0 + 0.1f, 0, 4.25f}, {0.40f, 0.38f, 0.42f}, -0.10);   // head
    addBox(object, {x0 - 1.0f, 0, 4.10f}, {0.16f, 0.16f, 0.75f}, 0.55);    // left arm, up
    addBox(object, {x0 + 1.05f, 0, 2.45f}, {0.16f, 0.16f, 0.70f}, 0.70);   // right arm, out
    addBox(object, {x0 - 0.35f, 0, 1.15f}, {0.20f, 0.20f, 1.00f}, -0.12);  // left leg
    addBox(object, {x0 + 0.55f, 0, 1.30f}, {0.20f, 0.20f, 0.95f}, 0.35);   // right leg, kicking
    object.localAxes = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, x0, 0, 0};
    return object;
}

}  // namespace

std::vector<scene3d::SceneObject> sceneObjects() { return {mushroom(), dancer(), stone()}; }

std::vector<uint8_t> forgeScene() { return scene3d::writeScene(sceneObjects()); }

}  // namespace forge
