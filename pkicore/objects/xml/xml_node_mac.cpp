// Integrity value of an XML element: the GOST 28147 MAC of the tree walk under the XML MAC key.
#include <pkicore/objects/xml/xml_node_mac.h>

#include <pkiapi/TCNSImitMaker.h>
#include <pkicore/objects/xml/TCXMLNode.h>

#include <baselib/byte_order.h>
#include <baselib/status_codes.h>

namespace {

// The XML MAC key: the one place its value is written. Stored "hash" values of configuration
// files depend on it, so every build that must read the same files carries the same value. It is
// used for this MAC only.
constexpr uint8_t kXmlMacKey[32] = {
    0xBE, 0xEB, 0x5A, 0xC4, 0x69, 0xBC, 0x24, 0x68, 0xA3, 0xAC, 0x93, 0xF4, 0xA9, 0xEE, 0x72, 0xD9,
    0xAA, 0xAC, 0x7F, 0x32, 0xA8, 0xE9, 0x61, 0x8A, 0x01, 0x9A, 0x10, 0xD0, 0xC4, 0x2D, 0xFD, 0x97,
};

constexpr const char* kDefaultMacAttribute = "hash";

// The pieces are MACed back to back, without separators: stored values depend on it.
bool feedMaker(void* user, const void* data, int length)
{
    if (length <= 0) {
        return true;
    }
    return !bxl::isFailure(static_cast<TCNSImitMaker*>(user)->update(data, static_cast<unsigned>(length)));
}

TCXMLNode* target(TCXMLNode* node, const char* path)
{
    if (node == nullptr) {
        return nullptr;
    }
    return path != nullptr ? node->findNode(path) : node;
}

} // namespace

uint64_t calcXMLNodeHesh(TCXMLNode* node, const char* attribute)
{
    if (node == nullptr) {
        return 0;
    }
    TCNSImitMaker maker(kXmlMacKey, nullptr, nullptr);
    if (bxl::isFailure(maker.begin())) {
        return 0;
    }
    if (!node->calcHesh(feedMaker, &maker, attribute != nullptr ? attribute : kDefaultMacAttribute)) {
        return 0;
    }
    uint8_t mac[8] = {};
    if (bxl::isFailure(maker.get(mac))) {
        return 0;
    }
    return static_cast<uint64_t>(kvo::bytes::loadLe32(mac)) |
           (static_cast<uint64_t>(kvo::bytes::loadLe32(mac + 4)) << 32);
}

TCString calcXMLNodeHeshStr(TCXMLNode* node, const char* attribute)
{
    const uint64_t v = calcXMLNodeHesh(node, attribute);
    return v != 0 ? TCString(v, 16) : TCString();
}

bool addXMLNodeHesh(TCXMLNode* node, const char* path, const char* attribute)
{
    TCXMLNode* t = target(node, path);
    if (t == nullptr) {
        return false;
    }
    const char* name = attribute != nullptr ? attribute : kDefaultMacAttribute;
    const TCString v = calcXMLNodeHeshStr(t, name);
    if (v.isEmpty()) {
        return false;
    }
    // The element keeps one MAC attribute. The walk leaves out every spelling of its name and the
    // check reads the first one in any case, so one already held in another case takes the value
    // (and keeps its spelling); further spellings would only hold stale values.
    TCXMLAttribute* held = t->getAttribute(name);
    if (held == nullptr) {
        t->addAttribute(name, v.c_str());
        return true;
    }
    held->value.assign(v);
    TTCSortedStringList<TCXMLAttribute>* attributes = t->getAttributes();
    for (int i = attributes->count() - 1; i >= 0; --i) {
        const TCXMLAttribute* a = attributes->at(i);
        if (a != held && a->compareIC(name) == 0) {
            attributes->atFree(i);
        }
    }
    return true;
}

bool verifyXMLNodeHesh(TCXMLNode* node, const char* path, const char* attribute)
{
    TCXMLNode* t = target(node, path);
    if (t == nullptr) {
        return false;
    }
    const char* name = attribute != nullptr ? attribute : kDefaultMacAttribute;
    const TCString stored = t->getStringAttr(name, "");
    if (stored.isEmpty()) {
        return false;
    }
    const TCString computed = calcXMLNodeHeshStr(t, name);
    return !computed.isEmpty() && computed.compareIC(stored.c_str()) == 0;
}
