/*
 * Each prompt is reported through the say callback. Boxes, inputs and file dialogs are answered at
 * once. A bar-code prompt runs a modal QDialog whose exec() returns only once Answer or Cancel,
 * called while that event loop runs, accepts or rejects it. dialog_ marks the open prompt, and
 * code_ carries the code from Answer back into Barcode.
 */
#include "soak/soak_prompter.h"

namespace qx::soak {

std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return out;
}

ui::BoxAnswer SoakPrompter::Box(const ui::BoxRequest& request) {
    say_("box " + OneLine(request.caption) + " | " + OneLine(request.text));
    return ui::DefaultAnswer(request.buttons);
}

std::optional<std::string> SoakPrompter::Input(const ui::InputRequest& request) {
    say_("input " + OneLine(request.caption) + " | " + OneLine(request.prompt));
    return std::nullopt;
}

std::optional<std::string> SoakPrompter::File(const ui::FileRequest& request) {
    say_("file " + OneLine(request.caption));
    return std::nullopt;
}

std::optional<ui::BarcodeAnswer> SoakPrompter::Barcode(const ui::BarcodeRequest& request) {
    if (dialog_) {   // a prompt under a prompt: the soak would not know which it answers
        say_("prompt-nested " + OneLine(request.caption));
        return std::nullopt;
    }
    QDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(request.caption));
    dialog_ = &dialog;
    // Cleared so that a code left from an earlier prompt cannot count for this one.
    code_.reset();
    say_("prompt " + OneLine(request.caption));
    const int result = dialog.exec();
    dialog_ = nullptr;
    // A dialog accepted without a code, by something other than Answer, counts as cancelled.
    const bool answered = result == QDialog::Accepted && code_;
    say_(answered ? "prompt-answered " + *code_ : std::string("prompt-cancelled"));
    if (!answered) return std::nullopt;
    return ui::BarcodeAnswer{*code_, ""};
}

bool SoakPrompter::Answer(const std::string& code) {
    if (!dialog_) return false;
    // Set before accept so that Barcode finds the code when exec() returns.
    code_ = code;
    dialog_->accept();
    return true;
}

bool SoakPrompter::Cancel() {
    if (!dialog_) return false;
    dialog_->reject();
    return true;
}

}  // namespace qx::soak
