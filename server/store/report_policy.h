// What a report may do beyond carrying the right password: which groups it
// may name or make, how far a box's uptime may move, and how many wrong
// passwords and new boxes the limits let through (ClientLimits keeps count).
#pragma once

#include "model/defaults.h"
#include "store/rate_limiter.h"

#include <cstddef>
#include <cstdint>

namespace quintara {

struct ReportPolicy {
  // With a groups file only its groups exist: StatsStore::settle_groups
  // closes them. Otherwise reports make new ones up to max_groups in all.
  bool groups_closed = false;
  int max_groups = kDefaultMaxGroups;
  int64_t uptime_slack_s = kDefaultUptimeSlackSeconds;
  int64_t max_first_uptime_s = kMaxFirstUptimeSeconds;
  RateLimit wrong_passwords_per_user{kDefaultWrongPasswordsPerUser, kWrongPasswordPeriodSeconds};
  RateLimit wrong_passwords_per_address{kDefaultWrongPasswordsPerAddress, kWrongPasswordPeriodSeconds};
  RateLimit registrations_per_address{kDefaultRegistrationsPerAddress, kRegistrationPeriodSeconds};
  size_t max_tracked_clients = kDefaultMaxTrackedClients;
};

// The counts of the limits, used by the writing connection only (under the
// store's writer lock), kept by the store across connections.
struct ClientLimits {
  explicit ClientLimits(const ReportPolicy &policy)
      : wrong_by_user(policy.wrong_passwords_per_user, policy.max_tracked_clients),
        wrong_by_address(policy.wrong_passwords_per_address, policy.max_tracked_clients),
        registrations_by_address(policy.registrations_per_address, policy.max_tracked_clients) {}

  RateLimiter wrong_by_user;
  RateLimiter wrong_by_address;
  RateLimiter registrations_by_address;
};

}  // namespace quintara
