/*
 * Builds the SSD information dump from the view's edit texts and writes it into the program
 * folder. SsdInfoDumpText reads only Text, so it works the same on the window or on a PostedView
 * copy. DumpSSDInfo joins the path, reports it, builds the text and replaces the file.
 */
#include "utility/ssd_info_dump.h"

#include "platform/file_replace.h"
#include "utility/utility_view.h"

namespace qx::utility {

std::string SsdInfoDumpText(const UtilityView& v) {
    const std::string crlf = "\r\n";
    std::string t;
    t += "Vendor Name:" + v.Text(EditId::VendorNameEdit) + crlf;
    t += "Product Name:" + v.Text(EditId::ProductNameEdit) + crlf;
    t += "Manufacture String:" + v.Text(EditId::ManufacturStringEdit) + crlf;
    t += "Product String:" + v.Text(EditId::ProductStringEdit) + crlf;
    t += "VID:" + v.Text(EditId::VIDEdit) + crlf;
    t += "PID:" + v.Text(EditId::PIDEdit) + crlf;
    t += "Serial Num:" + v.Text(EditId::SNUSBEdit) + crlf;
    // FlashmodelEdit ends in its own CR LF, but ChannelEdit has none, so one is added here.
    // BankMapEdit is handled the same way below.
    t += v.Text(EditId::FlashmodelEdit);
    t += v.Text(EditId::ChannelEdit) + crlf;
    for (EditId e : {EditId::CapacityEdit, EditId::DriverEdit, EditId::ResPerEdit, EditId::EccReadEdit,
                     EditId::EccCopyEdit, EditId::WearLevelingEdit})
        t += v.Text(e);
    t += v.Text(EditId::BankMapEdit) + crlf;
    for (EditId e : {EditId::SupportEdit1, EditId::SupportEdit2, EditId::FwEdit}) t += v.Text(e);
    return t;
}

bool DumpSSDInfo(const UtilityView& view, const std::filesystem::path& programFolder, const std::string& name,
                 std::filesystem::path* written, std::string* error) {
    const std::filesystem::path path = programFolder / (name + ".txt");
    // The path is reported before writing, so the caller can name it even when the write fails.
    if (written) *written = path;
    const std::string text = SsdInfoDumpText(view);
    return platform::ReplaceFileWhole(path, text, error);
}

}  // namespace qx::utility
