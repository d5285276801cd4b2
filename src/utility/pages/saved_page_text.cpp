/*
 * Writes a page's memo lines to a text file the operator picks. SavePageText fills in the dialog's
 * folder if it is empty, asks the prompter for a save path, builds the bytes with SavedPageBytes,
 * and passes them to WriteWholeFile.
 */
#include "utility/pages/saved_page_text.h"

#include <cstdio>

#include "platform/file_replace.h"
#include "ui/prompter.h"

namespace qx::utility {

std::string SavedPageBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        // An empty list gives no bytes. Each line, blank ones included, gets its own CR LF: {"a",
        // ""} gives "a\r\n\r\n".
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* error) {
    return platform::ReplaceFileWhole(path, bytes, error);
}

bool SavePageText(ui::Prompter& prompter, SaveDialogState& dialog, const std::string& programFolder,
                  const std::string& defaultName, const std::vector<std::string>& lines) {
    // Only an empty folder is set, so a folder already kept in dialog from an earlier save stays
    // as it is.
    if (dialog.initialFolder.empty()) dialog.initialFolder = programFolder;
    ui::FileRequest request;
    request.kind = ui::FileDialogKind::Save;
    request.folder = dialog.initialFolder;
    request.fileName = defaultName;
    request.defaultExt = "txt";
    request.filter = "*.txt";
    const std::optional<std::string> chosen = prompter.File(request);
    if (!chosen) return false;
    std::string why;
    // why is filled only when the write fails, and it is quoted in the error box.
    if (WriteWholeFile(*chosen, SavedPageBytes(lines), &why)) return true;
    prompter.Error("Cannot write " + *chosen + " (" + why + ")");
    return false;
}

}  // namespace qx::utility
