// A chat page of rich text: 2,000 characters with 50 links and 20 inline pictures, parsed
// and laid out, against laying out the same shown text as a plain text (one frame each,
// the text changed every time). The rich text's extra work (tags, a quad a character, link
// boxes, pictures) should stay within 3× the plain layout. A second group compares the tag
// matchers with the tags' regular expressions on the same source.

#include <regex>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/loop/Runtime.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include "BenchCanvas.h"
#include "ui/widgets/RichText.h"
#include "ui/widgets/RichTextParser.h"

namespace {

// 50 links and 20 pictures spread over about 2,000 characters; variant changes the last.
std::string ChatPage(char variant) {
    std::string page;
    for (int i = 0; i < 50; ++i) {
        page += fmt::format("player {} says hello to <sup=p:{}>friend{}</sup> ", i, i, i);
        if (i % 5 < 2) {
            page += fmt::format("<quad name=Icons#gem{} size=20 width=1/> ", i);
        }
    }
    page.resize(std::max<size_t>(page.size(), 2000), '.');
    page.push_back(variant);
    return page;
}

struct Page {
    explicit Page(bool rich) {
        engine::RectTransform* rt = engine::RectTransform::Create("Page", canvas.root());
        rt->SetSizeDelta({600, 700});
        if (rich) {
            text = rt->gameObject()->AddComponent<RichText>();
            pages[0] = ChatPage('a');
            pages[1] = ChatPage('b');
        } else {
            text = rt->gameObject()->AddComponent<engine::Text>();
            std::vector<HrefInfo> links;
            pages[0] = richtext::ParseLinks(ChatPage('a'), links);
            pages[1] = richtext::ParseLinks(ChatPage('b'), links);
        }
        text->SetVerticalOverflow(engine::Text::VerticalWrapMode::Overflow);
        runtime.Tick();
    }
    void Frame() {
        next = 1 - next;
        text->SetText(pages[next]);
        runtime.Tick();
    }

    engine::Runtime runtime;
    bench::BenchCanvas canvas;
    engine::Text* text = nullptr;
    std::string pages[2];
    int next = 0;
};

void LayOut(benchmark::State& state, bool rich) {
    Page page(rich);
    for (auto _ : state) {
        page.Frame();
    }
    state.counters["vertices"] = static_cast<double>(page.text->vertices().size());
}

void PlainText(benchmark::State& state) {
    LayOut(state, false);
}
void RichTextPage(benchmark::State& state) {
    LayOut(state, true);
}

void RegexParse(benchmark::State& state) {
    static const std::regex link(R"(<sup=([\s\S]*?)>([\s\S]*?)</sup>)");
    static const std::regex picture(
        R"(<quad name=([\s\S]+?) size=(\d*\.?\d+%?) width=(\d*\.?\d+%?)/>)");
    const std::string source = ChatPage('a');
    for (auto _ : state) {
        std::string shown = std::regex_replace(source, link, "$2");
        size_t count = 0;
        for (std::sregex_iterator it(shown.begin(), shown.end(), picture), end; it != end; ++it) {
            ++count;
        }
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(shown);
    }
}

void MatcherParse(benchmark::State& state) {
    const std::string source = ChatPage('a');
    std::vector<HrefInfo> links;
    std::vector<ImageInfo> images;
    for (auto _ : state) {
        std::string shown = richtext::ParseLinks(source, links);
        richtext::ParseImages(shown, images);
        benchmark::DoNotOptimize(shown);
    }
}

}  // namespace

BENCHMARK(PlainText)->Name("RichTextLayout.base_plain_text")->Unit(benchmark::kMicrosecond);
BENCHMARK(RichTextPage)->Name("RichTextLayout.rich_text")->Unit(benchmark::kMicrosecond);
BENCHMARK(RegexParse)->Name("RichTextParse.base_std_regex")->Unit(benchmark::kMicrosecond);
BENCHMARK(MatcherParse)->Name("RichTextParse.matchers")->Unit(benchmark::kMicrosecond);
