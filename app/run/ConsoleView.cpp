/*
 * Reports a running client on the console and answers its message boxes. Each Update looks at the
 * open box first, then at finished downloads, and on a terminal draws the progress line last.
 * Progress stays on one unfinished line, so other output goes through PrintLine, which erases that
 * line first; a later DrawProgress puts it back below the new text. Configure picks the mode, and
 * the state kept between frames makes a box, a download or an unchanged bar appear once instead of
 * on every frame.
 */
#include "app/run/ConsoleView.h"

#include <algorithm>
#include <cstdio>
#include <regex>

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include "engine/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/render/Snapshot.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

#include "startup/sequence/Main.h"
#include "ui/UILoading.h"
#include "ui/UIManager.h"
#include "ui/UIMsgbox.h"
#include "util/Utility.h"

ENGINE_DEFINE_COMPONENT(ConsoleView, engine::Behaviour)

namespace {

constexpr int kBarWidth = 30;
constexpr double kRedrawSeconds = 0.1;

// A missing button counts as hidden, so callers can pick an answer without a null check of their
// own.
bool ButtonShown(const engine::Button* button) {
    return button != nullptr && button->gameObject()->activeSelf();
}

std::string ButtonText(const engine::Text* text, const std::string& fallback) {
    return text != nullptr ? text->text() : fallback;
}

}  // namespace

std::string ConsoleView::PlainText(const std::string& richText) {
    // Static, so the pattern is compiled once. "<color=#ff0000>Hi</color>" becomes "Hi"; tags with
    // other names, or in capitals, stay in the text.
    static const std::regex kTag("</?(color|b|i|size)(=[^>]*)?>");
    return std::regex_replace(richText, kTag, "");
}

void ConsoleView::Configure(ClientOptions::Answer answer, bool terminal, bool print) {
    m_answer = answer;
    m_print = print;
    // With print off this is false as well, so no bar is drawn, no key is read and the log keeps
    // its own console output.
    m_terminal = terminal && print;
    if (m_terminal) {
        // Log lines go above the progress line instead of through it.
        engine::Log::SetConsoleEnabled(false);
        // The callback captures this, so the listener must be gone before the component is;
        // OnDestroy removes it.
        m_logListener = engine::Log::AddListener(
            [this](const std::string& message, const std::string&, engine::LogType type) {
                PrintLine(fmt::format("[{}] {}", engine::LogTypeName(type), message));
            });
    }
}

void ConsoleView::OnDestroy() {
    // 0 stands for no listener. The log's console output is turned back on only where Configure
    // had turned it off.
    if (m_logListener != 0) {
        engine::Log::RemoveListener(m_logListener);
        engine::Log::SetConsoleEnabled(true);
        m_logListener = 0;
    }
}

void ConsoleView::PrintLine(const std::string& line) {
    if (!m_print) {
        return;
    }
    ClearProgress();
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void ConsoleView::ClearProgress() {
    if (m_progressDrawn) {
        // Carriage return goes to the first column, and the escape sequence erases from there to
        // the end of the line.
        std::fputs("\r\033[K", stdout);
        m_progressDrawn = false;
        // With the old text forgotten, DrawProgress draws again even when the bar has not changed
        // since.
        m_lastProgress.clear();
    }
}

void ConsoleView::Update() {
    WatchMsgbox();
    PrintDownloads();
    if (m_terminal) {
        DrawProgress();
    }
}

void ConsoleView::WatchMsgbox() {
    auto* box = dynamic_cast<UIMsgbox*>(UIManager::Find(UIMsgbox::StaticType().name));
    const bool open = box != nullptr && box->isShow();
    if (!open) {
        // Forgetting the box here makes the same content count as a new box the next time it
        // opens.
        m_boxOpen = false;
        m_boxAnswered = false;
        m_shownBox.clear();
        return;
    }
    // A box shown again with other content (the maintenance countdown) is printed again;
    // the countdown's own ticking is not.
    const std::string key = UIMsgbox::strTitle() + "\n" + UIMsgbox::strContent();
    if (!m_boxOpen || key != m_shownBox) {
        m_boxOpen = true;
        m_shownBox = key;
        // New content starts the whole cycle over: the picture delay runs again and the box needs
        // its own answer.
        m_boxSeenAt = engine::Time::realtimeSinceStartup();
        m_boxPictured = false;
        m_boxAnswered = false;
        PrintMsgbox(*box);
    }
    if (m_answer != ClientOptions::Answer::Person && !m_boxAnswered) {
        // With snapshots, the box is pictured as a person sees it (after its pop-in) before
        // it is answered.
        if (engine::Snapshot::enabled() && !m_boxPictured) {
            // A box first seen at 10.0 s is left alone until 10.3 s, pictured on the first Update
            // from then on, and answered on the Update after that.
            if (engine::Time::realtimeSinceStartup() - m_boxSeenAt < kBoxPictureDelay) {
                return;
            }
            engine::Snapshot::Take("msgbox");
            m_boxPictured = true;
            return;
        }
        // Answers a box once, even if it stays open for further frames. If the answer brings up
        // other content, the next Update sees a changed key and answers that too.
        m_boxAnswered = true;
        if (m_answer == ClientOptions::Answer::Ok) {
            PrintLine("  (answered: OK)");
            box->ReceiveMessage("OnOK", {});
            return;
        }
        if (m_answer == ClientOptions::Answer::Cancel) {
            // A box without a Cancel button gets OK instead; otherwise an unattended run would
            // stay stuck on it.
            const bool hasCancel = ButtonShown(box->buttonCancel());
            PrintLine(hasCancel ? "  (answered: Cancel)" : "  (answered: OK, the only button)");
            box->ReceiveMessage(hasCancel ? "OnCancel" : "OnOK", {});
            return;
        }
    }
    if (m_answer == ClientOptions::Answer::Person && m_terminal) {
        ReadKeyboard(*box);
    }
}

void ConsoleView::PrintMsgbox(UIMsgbox& box) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("┌─ {} ", UIMsgbox::strTitle()));
    const std::string text = PlainText(UIMsgbox::strContent());
    size_t start = 0;
    // The test is <= so that empty content still gives one line and a closing newline gives an
    // empty last one. "a\nb" yields "a" from 0 to 1, then "b" from 2 to the end.
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back("│ " + text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    std::string buttons;
    const bool ok = ButtonShown(box.buttonOK());
    const bool cancel = ButtonShown(box.buttonCancel());
    if (ok) {
        // The label names a key only when ReadKeyboard will be listening; in the other modes it
        // names the button.
        buttons += fmt::format(
            "[{}{}]", m_terminal && m_answer == ClientOptions::Answer::Person ? "Enter: " : "OK: ",
            ButtonText(box.textOK(), UIMsgbox::strBtnOK()));
    }
    if (cancel) {
        buttons += fmt::format(
            "{}[{}{}]", buttons.empty() ? "" : "  ",
            m_terminal && m_answer == ClientOptions::Answer::Person ? "c: " : "Cancel: ",
            ButtonText(box.textCancel(), UIMsgbox::strBtnCancel()));
    }
    if (UIMsgbox::countdown() > 0.0f) {
        buttons += fmt::format("  (presses itself after {} s)", UIMsgbox::countdown());
    }
    lines.push_back("└─ " + buttons);
    for (const std::string& line : lines) {
        PrintLine(line);
    }
}

void ConsoleView::ReadKeyboard(UIMsgbox& box) {
    // The zero timeout makes this a check and not a wait, so the frame goes on when nothing was
    // typed.
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) {
        return;
    }
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input also reports as readable, with 0 bytes; it must not be taken for an empty line,
    // which means OK.
    if (n <= 0) {
        return;
    }
    const std::string typed(buffer, static_cast<size_t>(n));
    // One of these letters anywhere means cancel, so "n", "no" and "cancel" all do; other input, a
    // bare Enter included, means OK. If the chosen button is hidden, nothing is sent and the box
    // stays open.
    const bool cancel = typed.find_first_of("cCnN") != std::string::npos;
    if (cancel && ButtonShown(box.buttonCancel())) {
        box.ReceiveMessage("OnCancel", {});
    } else if (!cancel && ButtonShown(box.buttonOK())) {
        box.ReceiveMessage("OnOK", {});
    }
}

void ConsoleView::PrintDownloads() {
    const StartupStatus& status = Main::status();
    // The index lives across frames, so each entry is reported once: with 3 reported and 5 in the
    // list, this prints numbers 4 and 5. It advances even when printing is off.
    for (; m_printedDownloads < status.downloads.size(); ++m_printedDownloads) {
        const StartupStatus::Download& d = status.downloads[m_printedDownloads];
        const std::string line = fmt::format(
            "downloaded {}/{} {} ({}, {:.2f} s)", m_printedDownloads + 1, status.downloadTotalCount,
            d.name, Utility::FormatSimpleByteCount(d.bytes), d.seconds);
        // On a terminal the line skips the log, whose listener would add a type prefix.
        if (m_terminal) {
            PrintLine(line);
        } else if (m_print) {
            engine::Log::Info("{}", line);
        }
    }
}

void ConsoleView::DrawProgress() {
    const double now = engine::Time::realtimeSinceStartupAsDouble();
    // m_lastDraw starts at -1, so the first call draws at once.
    if (now - m_lastDraw < kRedrawSeconds) {
        return;
    }
    m_lastDraw = now;
    const StartupStatus& status = Main::status();
    float fraction = 0.0f;
    std::string detail;
    // The test for a total above 0 also guards the division below.
    const bool downloading = !status.currentFile.empty() && status.downloadTotalBytes > 0;
    if (downloading) {
        // The current file counts for no more than its own size. With 300 bytes done, 80 of 100 in
        // the current file and 1000 in total, the fraction is 0.38: 38% and 11 of 30 cells.
        const int64_t done =
            status.downloadDoneBytes + std::min(status.currentFileBytes, status.currentFileSize);
        fraction = static_cast<float>(done) / static_cast<float>(status.downloadTotalBytes);
        detail = fmt::format("{}/{}  {} / {}  {}", status.downloadDoneCount + 1,
                             status.downloadTotalCount, Utility::FormatSimpleByteCount(done),
                             Utility::FormatSimpleByteCount(status.downloadTotalBytes),
                             status.currentFile);
    } else if (UILoading* loading = UILoading::instance();
               loading != nullptr && UILoading::IsShowStatic()) {
        // A download takes precedence; the loading screen's own progress shows only between
        // downloads.
        fraction = loading->curSimulateProgress();
        if (const engine::Text* tip = loading->textTip()) {
            detail = PlainText(tip->text());
        }
    } else {
        ClearProgress();
        return;
    }
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    // Adding 0.5 before the cast rounds to the nearest cell.
    const int filled = static_cast<int>(fraction * kBarWidth + 0.5f);
    std::string bar;
    for (int i = 0; i < kBarWidth; ++i) {
        bar += i < filled ? "█" : "░";
    }
    const std::string line =
        fmt::format("[{}] {:3d}%  {}", bar, static_cast<int>(fraction * 100.0f + 0.5f), detail);
    if (line == m_lastProgress) {
        return;
    }
    std::fprintf(stdout, "\r\033[K%s", line.c_str());
    std::fflush(stdout);
    // The line has no newline, so this flag tells ClearProgress that there is something to erase
    // before other output.
    m_progressDrawn = true;
    m_lastProgress = line;
}

void ConsoleView::Finish(int exitCode) {
    ClearProgress();
    const StartupStatus& status = Main::status();
    // A start-up error outranks the limit as the reason given; any other ending prints nothing.
    if (status.stopCode != 0) {
        PrintLine(fmt::format("start-up stopped with error code {} (exit code {})", status.stopCode,
                              exitCode));
    } else if (exitCode == engine::Runtime::kExitStoppedByLimit) {
        PrintLine(fmt::format("stopped by the frame or time limit (exit code {})", exitCode));
    }
}
