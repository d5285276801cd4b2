// The station as the soak drives it: the real window (offscreen) on the
// simulated rack QX_SIM_RACK names, started as the station program starts,
// with an operator that reads its orders from standard input, one a line,
// and tells on standard output, one line each starting with "@", what the
// window showed and did:
//   orders: ping N | start | stop | refresh | answer CODE | cancel | state | close
//   lines:  pong N | activity NAME due=0|1 (a refresh is armed) | prompt CAPTION | prompt-answered CODE |
//           prompt-cancelled | box CAPTION | TEXT | start-pressed |
//           start-returned | start-disabled | refused-modal | no-prompt |
//           state ACTIVITY due=0|1 prompt=0|1 | shown | started OUTCOME
// A button is not pressed while a prompt is open, as a modal dialog keeps
// the operator's hand off the window.
//   usage: soak_station STATION_FOLDER
#include <QApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "soak/soak_prompter.h"
#include "station/activity/station_activity.h"
#include "station/core/station_core.h"
#include "station/forms/main/main_form.h"
#include "station/forms/main/station_process.h"
#include "station/run/run_start.h"
#include "ui/offscreen_warning_filter.h"
#include "ui/widgets/stop_signal_close.h"

namespace {

using namespace qx;

void Say(const std::string& line) {
    std::fputs(("@" + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Reads the orders as they come and carries each out on the window thread,
// from the event loop that turns then (the main one, a round's or a
// prompt's), in the order given.
class OperatorOrders final : public QObject {
public:
    OperatorOrders(station::TMainForm& form, soak::SoakPrompter& prompter) : form_(form), prompter_(prompter) {
        ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
        notifier_ = new QSocketNotifier(0, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadOrders(); });
        // What the station is doing, told as it changes.
        connect(&watch_, &QTimer::timeout, this, [this] { TellActivity(); });
        watch_.start(10);
    }

    void TellActivity() {
        const station::Activity now = form_.Core().Activity().Now();
        const bool due = form_.Core().Activity().RefreshDue();
        if (told_ && now == last_ && due == lastDue_) return;
        told_ = true;
        last_ = now;
        lastDue_ = due;
        Say(std::string("activity ") + station::StationActivity::Name(now) + " due=" + (due ? "1" : "0"));
    }

private:
    void ReadOrders() {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n > 0) {
                pending_.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) notifier_->setEnabled(false);   // the soak has gone: no more orders
            break;
        }
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            std::string order = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            QTimer::singleShot(0, this, [this, order] { Carry(order); });
        }
    }

    QPushButton* Button(const char* name) { return form_.findChild<QPushButton*>(name); }

    void Carry(const std::string& order) {
        const std::string word = order.substr(0, order.find(' '));
        const std::string rest = order.size() > word.size() ? order.substr(word.size() + 1) : "";
        if (word == "ping") return Say("pong " + rest);
        if (word == "state") {
            const auto& activity = form_.Core().Activity();
            return Say(std::string("state ") + station::StationActivity::Name(activity.Now()) +
                       " due=" + (activity.RefreshDue() ? "1" : "0") + " prompt=" + (prompter_.Open() ? "1" : "0"));
        }
        if (word == "answer") return prompter_.Answer(rest) ? void() : Say("no-prompt");
        if (word == "cancel") return prompter_.Cancel() ? void() : Say("no-prompt");
        if (prompter_.Open()) return Say("refused-modal");
        if (word == "start") {
            QPushButton* start = Button("ExecuteBtn");
            if (!start || !start->isEnabled()) return Say("start-disabled");
            Say("start-pressed");
            start->click();   // returns once the round is over (or was refused)
            TellActivity();
            return Say("start-returned");
        }
        if (word == "stop") {
            if (station::RunStart* engine = form_.Engine()) engine->StopClick();
            return Say("stop-pressed");
        }
        if (word == "refresh") {
            QPushButton* refresh = Button("RefreshBtn");
            if (!refresh || !refresh->isEnabled()) return Say("refresh-disabled");
            Say("refresh-pressed");
            refresh->click();
            return Say("refresh-returned");
        }
        if (word == "close") {
            Say("close-pressed");
            form_.close();
            return;
        }
        Say("unknown " + order);
    }

    station::TMainForm& form_;
    soak::SoakPrompter& prompter_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer watch_;
    std::string pending_;
    station::Activity last_ = station::Activity::Idle;
    bool lastDue_ = false;
    bool told_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soak_station STATION_FOLDER\n");
        return 2;
    }
    station::StationProcess process;
    if (const int refused = process.Begin("Fablane")) return refused;
    ui::DropOffscreenSizeHintWarning();
    QApplication app(argc, argv);

    soak::SoakPrompter prompter(Say);
    station::MainFormEnv env;
    env.programFolder = std::string(argv[1]) + "/";
    env.closeSaves = &process.Saves();
    int status = 0;
    {
        station::TMainForm form(env, prompter);
        ui::StopSignalClose stopClose(process.StopSignals(), form);
        OperatorOrders orders(form, prompter);
        const station::StartOutcome outcome = form.StartUp();
        Say("started " + std::to_string(static_cast<int>(outcome)));
        if (outcome != station::StartOutcome::Ready) return 1;
        form.show();
        form.FormShow();
        Say("shown");
        status = app.exec();
        form.ShutDown();
        Say("ended signal=" + std::to_string(stopClose.Signal()));
    }
    return status;
}
