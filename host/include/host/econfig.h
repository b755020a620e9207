// The host configuration store: integer and text values under path-like keys, kept
// in a small text file that is rewritten on every change. The single instance's
// file is $QUINTARA_CONFIG, or else $XDG_CONFIG_HOME/quintara/host.conf, or else
// $HOME/.config/quintara/host.conf.
#pragma once

#include <map>
#include <string>

#include "host/estring.h"

class eConfig {
public:
    static eConfig *getInstance();
    // Drops the single instance so that the next getInstance() reads the file anew,
    // from the path the environment names then (a restart of the store).
    static void reopenInstance();
    // A store kept in the file at path (read now if it exists).
    explicit eConfig(const std::string &path);

    // 0 and the value when the key holds one of this type; -1 and value unchanged otherwise.
    int getKey(const char *key, int &value) const;
    int getKey(const char *key, eString &value) const;
    // Stores the value and writes the file; 0, or -1 when the file could not be written.
    int setKey(const char *key, int value);
    int setKey(const char *key, const eString &value);
    void delKey(const char *key);

    const std::string &getPath() const { return path; }
    static std::string defaultPath();

private:
    struct Value {
        bool isInt = true;
        int number = 0;
        eString text;
    };
    std::string path;
    std::map<std::string, Value> values;
    void load();
    int save() const;
};
