#pragma once

#include <string>

#include <gtest/gtest.h>

namespace engine {
class Texture;
}

namespace testsupport {

/// How far two pictures are apart: the mean difference per channel (0 to 255) and the share
/// of pixels with a channel more than 48 apart.
struct PictureDifference {
    bool sameSize = false;
    double meanDifference = 0.0;
    double farPixels = 0.0;
};

PictureDifference ComparePictures(const engine::Texture& a, const engine::Texture& b);

/// The picture against the reference tests/data/render/<name>.png, within the tolerance.
/// With VELDOR_UPDATE_PICTURES set in the environment the reference is written instead. A
/// mismatch writes the picture beside the build's temporary folder and names it.
::testing::AssertionResult MatchesReference(const engine::Texture& picture, const std::string& name,
                                            double maxMean = 1.5, double maxFar = 0.005);
::testing::AssertionResult PicturesMatch(const engine::Texture& a, const engine::Texture& b,
                                         double maxMean = 1.5, double maxFar = 0.005);

}  // namespace testsupport
