#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/TempDir.h"
#include "util/DictionaryReader.h"
#include "util/Utility.h"

namespace {

class CommaDecimal : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Makes a comma-decimal locale the process's locale for iostreams and, when a de_DE
// locale can be compiled into a temporary folder, for the C library too.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        const std::filesystem::path compiled = m_folder.path() / "de_DE.UTF-8";
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + compiled.string() + "' >/dev/null 2>&1";
        // localedef exits with 1 for warnings but still writes the locale.
        const int status = std::system(command.c_str());
        if (status != -1 && std::filesystem::exists(compiled / "LC_NUMERIC")) {
            setenv("LOCPATH", m_folder.path().c_str(), 1);
            if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
                std::string(std::localeconv()->decimal_point) == ",") {
                m_cLibrary = true;
            }
        }
        // A named std::locale goes through newlocale, which leaks its LOCPATH list in
        // glibc; the facet gives iostreams the same comma without it.
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    }

    ~CommaDecimalLocale() {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }

    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool cLibrary() const { return m_cLibrary; }
    bool streams() const {
        return std::use_facet<std::numpunct<char>>(std::locale()).decimal_point() == ',';
    }

private:
    testsupport::TempDir m_folder;
    bool m_cLibrary = false;
};

}  // namespace

TEST(UtilityLocale, CommaDecimalLocaleChangesNoResult) {
    CommaDecimalLocale locale;
    if (!locale.streams()) {
        GTEST_SKIP() << "no comma-decimal locale could be installed";
    }
    // The locale really is in force: a locale-following parser or writer would now differ.
    std::ostringstream stream;
    stream << 1.5;
    EXPECT_EQ(stream.str(), "1,5");
    if (locale.cLibrary()) {
        EXPECT_EQ(std::strtod("1.5", nullptr), 1.0);
    } else {
        std::cout << "[ INFO ] de_DE could not be compiled: checked with iostreams only\n";
    }

    EXPECT_EQ(Utility::TryPraseFloat("1.5", -1.0f), 1.5f);
    EXPECT_EQ(Utility::TryPraseFloat(" -2.25e1 ", -1.0f), -22.5f);
    EXPECT_EQ(Utility::TryPraseFloat("1,5", -1.0f), -1.0f);
    EXPECT_EQ(Utility::TryPraseVal("1.000", -1), -1);
    EXPECT_EQ(Utility::TryPraseLong(" -12 ", 0), -12);
    EXPECT_EQ(Utility::TryPraseVec2("(1.5;2.25)", ';'), glm::vec2(1.5f, 2.25f));
    EXPECT_EQ(Utility::TryPraseVec3("0.5,1.5,2.5", ','), glm::vec3(0.5f, 1.5f, 2.5f));
    EXPECT_EQ(Utility::TryPraseRect("0.5,0.5,1.5,2.5", ','), engine::Rect(0.5f, 0.5f, 1.0f, 2.0f));
    EXPECT_EQ(Utility::FormatSimpleByteCount(1536), "1.5KB");
    EXPECT_EQ(Utility::FormatSimpleByteCount(5347738), "5.1MB");
    EXPECT_EQ(Utility::FormatSimpleByteCount(123456789), "117.7MB");

    const nlohmann::ordered_json dict = {{"number", 12.5}, {"text", "0.25"}};
    EXPECT_EQ(DictionaryReader::GetString(&dict, "number"), "12.5");
    EXPECT_EQ(DictionaryReader::GetFloat(&dict, "number"), 12.5f);
    EXPECT_EQ(DictionaryReader::GetFloat(&dict, "text"), 0.25f);
}
