// One parameter of a profile's parameter description: its name, default value, caption and
// whether a parameter text may leave it out.
#pragma once

#include <baselib/TCString.h>
#include <pkiapi/export.h>

/// A parameter: the string is its name (code page 1251, as every text here).
class PKIAPI_API TCJSParameter : public TCString
{
public:
    /// Empty name, default and caption; required.
    TCJSParameter();
    /// That name, empty default and caption; required.
    explicit TCJSParameter(const char* name);
    ~TCJSParameter() override;

    /// Empties name, default and caption and makes the parameter required.
    void clear() override;

    const TCString& defValue() const { return defValue_; }
    const TCString& caption() const { return caption_; }
    bool isOptional() const { return optional_; }
    void setDefValue(const TCString& value) { defValue_ = value; }
    void setCaption(const TCString& caption) { caption_ = caption; }
    void setOptional(bool optional) { optional_ = optional; }

private:
    TCString defValue_;
    TCString caption_;
    bool optional_ = false;
};
