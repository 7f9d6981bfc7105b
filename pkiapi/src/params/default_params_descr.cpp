// The built-in parameter description: the subject fields a request may carry, only the country
// required.
#include "default_params_descr_impl.h"

namespace kvo::pkiapi {

// Supplies the JSON that initFromTemplate falls back on when there is no template or the template
// has no description for the profile. Its shape has to suit setupParameterList: one root member
// whose key becomes the profile name, holding the caption, the start key days and a "fields" list
// in which each element has a nonempty name. COUNTRY_NAME alone is required, so a parameter text
// without it fails checkParamString. Each field name also has a row in kParameters of
// kvo_init.cpp.
const char* const kDefaultParamsDescription =
    "{\"pf_Default\":{\"caption\":\"По-умолчанию\",\"id\":0,\"startKeysLifeDays\":14,\"fields\":["
    "{\"name\":\"COMMON_NAME\",\"caption\":\"Полное имя\",\"optional\":true},"
    "{\"name\":\"COUNTRY_NAME\",\"caption\":\"Страна\",\"default\":\"ua\",\"optional\":false},"
    "{\"name\":\"GIVEN_NAME\",\"caption\":\"Имя, отчество\",\"optional\":true},"
    "{\"name\":\"LOCALITY_NAME\",\"caption\":\"Город\",\"optional\":true},"
    "{\"name\":\"STATE_OR_PROVINCE_NAME\",\"caption\":\"Область\",\"optional\":true},"
    "{\"name\":\"STREET_ADDRESS\",\"caption\":\"Адрес\",\"optional\":true},"
    "{\"name\":\"POSTAL_ADDRESS\",\"caption\":\"Почовый  адрес\",\"optional\":true},"
    "{\"name\":\"SURNAME\",\"caption\":\"Фамилия\",\"optional\":true},"
    "{\"name\":\"TITLE\",\"caption\":\"Должность\",\"optional\":true},"
    "{\"name\":\"ORGANIZATION_NAME\",\"caption\":\"Организация\",\"optional\":true},"
    "{\"name\":\"ORGANIZATIONAL_UNIT_NAME\",\"caption\":\"Подразделение\",\"optional\":true},"
    "{\"name\":\"POSTAL_CODE\",\"caption\":\"Почтовый индекс\",\"optional\":true},"
    "{\"name\":\"DRFOU\",\"caption\":\"ИНН\",\"optional\":true},"
    "{\"name\":\"EDRPOU\",\"caption\":\"ЕДРПОУ\",\"optional\":true},"
    "{\"name\":\"PASSPORT\",\"caption\":\"Паспортные данные\",\"optional\":true},"
    "{\"name\":\"MAIL\",\"caption\":\"Эл. адрес\",\"optional\":true},"
    "{\"name\":\"CARD_ID\",\"caption\":\"Номер удостоверения\",\"optional\":true}"
    "]}}";

} // namespace kvo::pkiapi
