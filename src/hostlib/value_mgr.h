// The value manager: the common library's process-wide record of the launching product and
// the edition, reached through CValueMgr::Instance() and released at the end of the run.
// The edition number comes from the program's configuration (hostlib/config.h).
#pragma once

#include <memory>
#include <string>

class CValueMgr {
public:
    // GetNo() of the cooperative edition (VA12.EXE).
    static constexpr int kCoopEdition = 10;

    // The one value manager, made on first use (again after Release).
    static CValueMgr* Instance();

    // Registers the launching product's name.
    void Set(const char* product_name, int flags);
    const std::string& ProductName() const { return product_name_; }

    // The operating system's generation: 3 and above are the current systems (this one).
    int GetOSType() const;
    // The edition number; kCoopEdition is the cooperative edition.
    int GetNo() const { return edition_; }

    // Destroys the value manager.
    void Release();

private:
    CValueMgr();

    std::string product_name_;
    int flags_ = 0;
    int edition_ = 1;
};
