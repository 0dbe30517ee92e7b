// `--html FILE` of scan and review: the page (report/html_page.h) built from
// a command's findings, with the members' source read again from disk
// (written by write_html_report, report/html_text.h).
#pragma once
#include <optional>
#include <string>

#include "base/error.h"
#include "cli/args.h"
#include "cli/commands.h"

namespace velmora {

std::string scan_html(const ScanArgs& args, const ScanFindings& found);
std::string review_html(const ReviewArgs& args, const ReviewResult& result);

}  // namespace velmora
