#pragma once

#include <string>

#include "engine/scene/Behaviour.h"

#include "app/run/ClientHost.h"

class UIMsgbox;

/// Shows a person what the client does: each message box as it is shown (answered at the
/// keyboard, or at once with --answer), the loading bar and the downloads as one progress
/// line with sizes and the current file. Without a terminal it writes plain lines instead.
/// Main thread.
class ConsoleView : public engine::Behaviour {
    ENGINE_COMPONENT(ConsoleView)

public:
    /// print false: answers boxes but writes nothing.
    void Configure(ClientOptions::Answer answer, bool terminal, bool print);
    /// The last lines: why the run ended.
    void Finish(int exitCode);

    /// A box's content as a terminal shows it: rich-text tags dropped.
    static std::string PlainText(const std::string& richText);

protected:
    void Update() override;
    void OnDestroy() override;

private:
    void WatchMsgbox();
    void PrintMsgbox(UIMsgbox& box);
    void ReadKeyboard(UIMsgbox& box);
    void DrawProgress();
    void ClearProgress();
    void PrintDownloads();
    void PrintLine(const std::string& line);

    ClientOptions::Answer m_answer = ClientOptions::Answer::Person;
    bool m_terminal = false;
    bool m_print = true;
    int m_logListener = 0;
    std::string m_shownBox;
    bool m_boxOpen = false;
    bool m_boxAnswered = false;
    bool m_boxPictured = false;
    double m_boxSeenAt = 0.0;
    /// Real seconds a box is on screen before its snapshot: its pop-in takes 0.2.
    static constexpr double kBoxPictureDelay = 0.3;
    bool m_progressDrawn = false;
    std::string m_lastProgress;
    double m_lastDraw = -1.0;
    size_t m_printedDownloads = 0;
};
