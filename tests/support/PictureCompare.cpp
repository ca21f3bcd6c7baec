/*
 * Compares two pictures pixel by pixel and turns the result into a test assertion.
 * MatchesReference reads and decodes the stored picture and hands both to PicturesMatch, which
 * holds the numbers from ComparePictures against the limits; Describe words those numbers for
 * success and failure alike. In update mode the reference is written and nothing is compared. A
 * failed comparison also saves the drawn picture.
 */
#include "tests/support/PictureCompare.h"

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "engine/app/Files.h"
#include "engine/render/PngFile.h"
#include "engine/render/Texture2D.h"

namespace testsupport {
namespace {

std::filesystem::path ReferencePath(const std::string& name) {
    const char* data = std::getenv("VELDOR_TEST_DATA");
    return std::filesystem::path(data != nullptr ? data : "tests/data") / "render" /
           (name + ".png");
}

std::string Describe(const PictureDifference& d) {
    return d.sameSize ? fmt::format("mean difference {:.3f}, {:.4f} of the pixels far apart",
                                    d.meanDifference, d.farPixels)
                      : std::string("the sizes differ");
}

}  // namespace

PictureDifference ComparePictures(const engine::Texture& a, const engine::Texture& b) {
    PictureDifference d;
    // Empty pictures count as differing in size, so the divisions by the pixel count below are not
    // reached for them.
    d.sameSize = a.width() == b.width() && a.height() == b.height() &&
                 a.texels().size() == b.texels().size() && !a.texels().empty();
    if (!d.sameSize) {
        return d;
    }
    const auto& ta = a.texels();
    const auto& tb = b.texels();
    double total = 0.0;
    size_t far = 0;
    // Four values a pixel; the first three are compared and the fourth is left out.
    for (size_t i = 0; i < ta.size(); i += 4) {
        bool isFar = false;
        for (size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(static_cast<int>(ta[i + c]) - static_cast<int>(tb[i + c]));
            total += diff;
            isFar = isFar || diff > 48;
        }
        far += isFar ? 1 : 0;
    }
    const double pixels = static_cast<double>(ta.size() / 4);
    // One pixel of 100 that is 49 off in a single channel gives a mean of 49 / 300, about 0.163,
    // and a far share of 0.01.
    d.meanDifference = total / (pixels * 3.0);
    d.farPixels = static_cast<double>(far) / pixels;
    return d;
}

::testing::AssertionResult PicturesMatch(const engine::Texture& a, const engine::Texture& b,
                                         double maxMean, double maxFar) {
    const PictureDifference d = ComparePictures(a, b);
    // The size must be tested as well: for differing sizes both numbers are still 0 and would pass
    // the limits.
    if (d.sameSize && d.meanDifference <= maxMean && d.farPixels <= maxFar) {
        return ::testing::AssertionSuccess() << Describe(d);
    }
    return ::testing::AssertionFailure() << Describe(d);
}

::testing::AssertionResult MatchesReference(const engine::Texture& picture, const std::string& name,
                                            double maxMean, double maxFar) {
    const std::filesystem::path path = ReferencePath(name);
    // Being set is enough; the variable's value is not looked at.
    if (std::getenv("VELDOR_UPDATE_PICTURES") != nullptr) {
        std::string error;
        if (!engine::PngFile::Write(path.string(), picture, false, &error)) {
            return ::testing::AssertionFailure() << "cannot write " << path << ": " << error;
        }
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    std::string error;
    const auto bytes = engine::ReadFileBytes(path.string(), &error);
    if (!bytes) {
        return ::testing::AssertionFailure() << "no reference " << path << ": " << error;
    }
    const auto reference = engine::Texture2D::Decode(*bytes, name, &error);
    if (!reference) {
        return ::testing::AssertionFailure() << path << ": " << error;
    }
    auto result = PicturesMatch(picture, *reference, maxMean, maxFar);
    if (!result) {
        const auto actual = std::filesystem::temp_directory_path() / (name + ".actual.png");
        engine::PngFile::Write(actual.string(), picture);
        // Appended to the numbers that PicturesMatch already put into the message.
        result << " against " << path << "; the picture drawn is " << actual;
    }
    return result;
}

}  // namespace testsupport
