#include "platform/file_fault.h"

namespace platform {
namespace {

thread_local std::string tDetail;

} // namespace

void SetFileFaultDetail(std::string_view line) {
    tDetail.assign(line);
}

const std::string& FileFaultDetail() {
    return tDetail;
}

void ClearFileFaultDetail() {
    tDetail.clear();
}

} // namespace platform
