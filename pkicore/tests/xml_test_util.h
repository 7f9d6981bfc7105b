// Helpers of the XML tests: a journal recorder and a deep comparison of two trees.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/journal.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <testsupport/journal_recorder.h>

namespace xmltest {

using JournalRecorder = testsupport::JournalRecorder;

/// Fails the current test at the first difference in names, texts, attributes or children.
inline void expectSameTree(TCXMLNode* a, TCXMLNode* b, const std::string& where = "")
{
    ASSERT_NE(a, nullptr) << where;
    ASSERT_NE(b, nullptr) << where;
    const std::string here = where + "/" + a->c_str();
    EXPECT_STREQ(a->c_str(), b->c_str()) << here;
    EXPECT_STREQ(a->getValue().c_str(), b->getValue().c_str()) << here;
    ASSERT_EQ(a->getAttributes()->count(), b->getAttributes()->count()) << here;
    for (int i = 0; i < a->getAttributes()->count(); ++i) {
        const TCXMLAttribute* x = a->getAttributes()->at(i);
        const TCXMLAttribute* y = b->getAttributes()->at(i);
        EXPECT_STREQ(x->c_str(), y->c_str()) << here;
        EXPECT_STREQ(x->value.c_str(), y->value.c_str()) << here << "." << x->c_str();
    }
    ASSERT_EQ(a->nodesCount(), b->nodesCount()) << here;
    for (int i = 0; i < a->nodesCount(); ++i) {
        expectSameTree(a->at(i), b->at(i), here);
    }
}

/// The lines a tree writes, joined with line feeds.
inline std::string written(TCXMLNode* node, bool indent = false)
{
    TCStringList lines;
    node->putStrings(&lines, 0, indent);
    std::string s;
    for (int i = 0; i < lines.count(); ++i) {
        s += lines.at(i)->c_str();
        s += "\n";
    }
    return s;
}

} // namespace xmltest
