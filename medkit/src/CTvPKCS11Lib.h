// One loaded PKCS#11 module: its loader handle, its function list and whether this object
// initialised it.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

namespace tev::scm {

class CTvPKCS11Lib
{
public:
    /// moduleFile: the module's file name (UTF-8): an absolute path or a bare name.
    explicit CTvPKCS11Lib(std::string moduleFile);
    virtual ~CTvPKCS11Lib();
    CTvPKCS11Lib(const CTvPKCS11Lib&) = delete;
    CTvPKCS11Lib& operator=(const CTvPKCS11Lib&) = delete;

    /// Loads and initialises the module: 0 (also when it was initialised already), 6
    /// (CKR_FUNCTION_FAILED) when the file cannot be loaded or is no PKCS#11 module, or the
    /// value of a failed C_Initialize; on failure nothing stays loaded.
    CK_RV load();

    bool initialised() const { return initialised_; }
    CK_FUNCTION_LIST_PTR functionList() const { return functionList_; }
    const std::string& moduleFile() const { return moduleFile_; }

private:
    std::string moduleFile_;
    void* module_ = nullptr;
    CK_FUNCTION_LIST_PTR functionList_ = nullptr;
    bool initialised_ = false;
    // The successful C_Initialize calls of this object (0 or 1).
    int initCount_ = 0;
};

} // namespace tev::scm
