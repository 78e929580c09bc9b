#include "engine/status.h"

#include "nongauss/nongauss.h"

namespace nongauss {

const char* version() { return NONGAUSS_VERSION; }

const char* status_name(Status status) {
  switch (status) {
    case Status::ok: return "ok";
    case Status::too_short: return "too_short";
    case Status::scale_overflow: return "scale_overflow";
    case Status::numerical_failure: return "numerical_failure";
    case Status::cannot_open: return "cannot_open";
    case Status::no_data: return "no_data";
    case Status::read_error: return "read_error";
    case Status::non_finite: return "non_finite";
    case Status::invalid_option: return "invalid_option";
    case Status::gaps: return "gaps";
    case Status::parse_error: return "parse_error";
    case Status::zero_increments: return "zero_increments";
    case Status::rank_deficient: return "rank_deficient";
  }
  return "unknown";
}

Result failed_result(Status status, std::string message) {
  Result r;
  r.status = status;
  r.message = std::move(message);
  return r;
}

}  // namespace nongauss
