// The files the engineering buttons write and read (the key file, the table
// files out and in, the flash page viewer's saved dump) with a FIFO or a
// device at the chosen name: refused without being opened, so the button
// comes back at once and says why, and the name stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qxlib/firmware/defect_table_text.h"
#include "qxlib/settings/flash_config.h"
#include "station/engineering/hex_dump.h"
#include "station/engineering/key_file.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "ui/scripted_prompter.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

TEST(EngineeringFiles, AFifoOrADeviceAtTheNameIsRefusedUnopened) {
    struct Case {
        const char* name;
        const char* file;   // beside the program
        // Writes or reads the file; true when it was refused and said so.
        std::function<bool(const std::string& folder, const std::string& path)> refused;
    };
    const FlashConfig config{};
    std::vector<std::uint8_t> pages(4096, 0);
    const Case cases[] = {
        {"the key file", "KeyFile.dat",
         [](const std::string& folder, const std::string& path) {
             ui::ScriptedPrompter p;
             return !station::WriteKeyFile(folder, "AB", [] { return std::uint8_t{0}; }, p) &&
                    p.Texts() == std::vector<std::string>{"Cannot write the key file (" + path +
                                                          "): not a regular file"};
         }},
        {"a table file out", "Table.txt",
         [&](const std::string&, const std::string& path) {
             return !WriteDefectTableText(config, pages, path.c_str(), 10);
         }},
        {"a table file in", "Table.txt",
         [&](const std::string&, const std::string& path) {
             return !ParseDefectTableText(config, pages, path.c_str(), 10);
         }},
        {"the flash page viewer's dump", "Dump.txt",
         [](const std::string&, const std::string& path) {
             std::string why;
             return !station::SaveDumpLines(path, {"00000000 00"}, &why) && why == "not a regular file";
         }},
    };
    for (const Case& c : cases) {
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fifo ? " as a FIFO" : " as a device"));
            TempDir dir;
            const std::string folder = dir.path().string() + "/";
            const fs::path path = dir.path() / c.file;
            if (fifo) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            } else {
                fs::create_symlink("/dev/null", path);
            }
            // In a child: an open of the FIFO would wait for ever.
            EXPECT_EQ(RunInChild(-1, [&] { return c.refused(folder, path.string()); }), ChildOutcome::True);
            EXPECT_EQ(fs::is_fifo(path), fifo) << "the name stays as it was";
            EXPECT_EQ(fs::is_symlink(path), !fifo) << "the name stays as it was";
        }
    }
}

}  // namespace
}  // namespace qx::test
