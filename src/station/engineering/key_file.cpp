#include "station/engineering/key_file.h"

#include <mutex>
#include <random>

#include "platform/file_replace.h"
#include "qxlib/settings/settings_key_scramble.h"
#include "ui/prompter.h"

namespace qx::station {

ByteGenerator ProcessKeyFiller() {
    return [] {
        // One engine for the whole process: reseeding per file from the clock
        // would repeat the filler of two files written in the same second.
        static std::mutex mutex;
        static std::mt19937 engine{std::random_device{}()};
        std::lock_guard lock(mutex);
        return static_cast<std::uint8_t>(engine() & 0xFFu);
    };
}

KeyFileImage BuildKeyFileImage(std::string_view text, const ByteGenerator& generator) {
    KeyFileImage image{};
    for (std::size_t k = 0; k < kKeyFileSize; ++k)
        image[k] = ScrambleKeyByte(generator(), static_cast<std::uint8_t>(k));
    for (std::size_t i = 0; i < kKeyLength; ++i) {
        const std::uint8_t c = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
        image[kKeyFirstPosition + 2 * i] = ScrambleKeyByte(c, static_cast<std::uint8_t>(i));
    }
    return image;
}

bool WriteKeyFile(const std::string& programFolder, std::string_view text, const ByteGenerator& generator,
                  ui::Prompter& prompter) {
    const std::string path = programFolder + kKeyFileName;
    const KeyFileImage image = BuildKeyFileImage(text, generator);
    // Replaced whole: a disk without room keeps the old key, never a short one.
    std::string why;
    if (!platform::ReplaceFileWhole(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
                                    &why)) {
        prompter.Error("Cannot write the key file (" + path + "): " + why);
        return false;
    }
    prompter.Message("Generate the key file (" + path + ") successfully");
    return true;
}

}  // namespace qx::station
