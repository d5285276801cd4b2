// The soak's operator at the station's prompts: every box, input and
// bar-code request is told on standard output as one line; a box takes its
// first button, an input or a file dialog is cancelled, and a bar-code
// prompt stays open, as a modal dialog of the window's, until the soak
// answers it, cancels it or a stop signal rejects it.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "ui/prompter.h"

namespace qx::soak {

class SoakPrompter final : public ui::Prompter {
public:
    using Say = std::function<void(const std::string&)>;
    explicit SoakPrompter(Say say) : say_(std::move(say)) {}

    ui::BoxAnswer Box(const ui::BoxRequest& request) override;
    std::optional<std::string> Input(const ui::InputRequest& request) override;
    std::optional<std::string> File(const ui::FileRequest& request) override;
    std::optional<ui::BarcodeAnswer> Barcode(const ui::BarcodeRequest& request) override;

    bool Open() const { return !dialog_.isNull(); }
    // The open bar-code prompt takes code, or is cancelled; false when none
    // is open.
    bool Answer(const std::string& code);
    bool Cancel();

private:
    Say say_;
    QPointer<QDialog> dialog_;
    std::optional<std::string> code_;
};

// A text on one line of the protocol: line breaks and tabs as blanks.
std::string OneLine(const std::string& text);

}  // namespace qx::soak
