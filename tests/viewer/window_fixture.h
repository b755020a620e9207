// A viewer window built in the test process from the test build of the viewer:
// its settings file and configuration store live in a scratch directory, and its
// start-up request names a scheme the host refuses at once, so no transfer runs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "host/econfig.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "uptime_main.h"

class WindowTest : public ::testing::Test {
protected:
    // Settings lines the window reads (relative path of the test build).
    virtual std::string settings() const { return "USERNAME=alice\nSERVERNAME=ftp://refused.invalid\n"; }

    void SetUp() override
    {
        scratch = std::make_unique<kit::ScratchDir>();
        scratch->enter();
        scratch->write("etc/morvo.conf", settings());
        store.emplace("QUINTARA_CONFIG", scratch->path() + "/host.conf");
        eConfig::reopenInstance();
    }
    void TearDown() override
    {
        window.reset();
        store.reset();
        eConfig::reopenInstance();
        scratch.reset();
    }
    uptimeMain &open()
    {
        window = std::make_unique<uptimeMain>();
        return *window;
    }

    std::unique_ptr<kit::ScratchDir> scratch;
    std::optional<kit::ScopedEnv> store;  // QUINTARA_CONFIG names the scratch store
    std::unique_ptr<uptimeMain> window;
};
