// "Data.VZP": the files of the data set that the game reads from the archive, zipped with
// minizip. Entries carry a fixed date so the archive's bytes never change between runs.
#include <minizip/zip.h>

#include "tools/demodata/demo_set.h"

namespace demodata {

void WriteArchive(Output& out) {
    zipFile zip = zipOpen("Data.VZP", APPEND_STATUS_CREATE);
    if (!zip) {
        out.errors.push_back("cannot create Data.VZP");
        return;
    }
    for (const ArchiveEntry& entry : out.archive) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2000;
        info.tmz_date.tm_mon = 0;
        info.tmz_date.tm_mday = 1;
        const int level = entry.name.ends_with(".OGG") ? 0 : Z_DEFAULT_COMPRESSION;  // stored and deflated
        if (zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                level == 0 ? 0 : Z_DEFLATED, level) != ZIP_OK ||
            zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            out.errors.push_back("cannot add " + entry.name + " to Data.VZP");
        }
    }
    if (zipClose(zip, nullptr) != ZIP_OK) out.errors.push_back("cannot finish Data.VZP");
}

}  // namespace demodata
