/*
 * Declares two value objects for the ORM tests, each registering its members as named field
 * descriptors. On its first call, reflection() fills a function-static Reflection and returns that
 * same pointer ever after. Every instance of a class therefore shares one set of descriptors, and
 * each descriptor reads or writes whichever object it is passed. SampleVO has one field of each
 * descriptor kind; SampleCore derives from NotifyData and has a single string field.
 */
#pragma once

#include "orm/Meta_Field_DateTimeString.h"
#include "orm/Meta_Field_QString.h"
#include "orm/Meta_Field_bool.h"
#include "orm/Meta_Field_double.h"
#include "orm/Meta_Field_int.h"
#include "orm/Meta_Field_qint64.h"
#include "orm/Reflection.h"
#include "orm/data/BaseVO.h"

/// A value object with one field of every descriptor kind, two of them percent-encoded.
class SampleVO : public BaseVO {
public:
    int count = 0;
    qint64 big = 0;
    double ratio = 0.0;
    bool flag = false;
    QString name;
    QString when;
    QString label;     // percent-encoded
    int position = -1; // percent-encoded

    // Copy-constructs, so the clone carries every member, including those from the base class.
    DataCore* clone() const override { return new SampleVO(*this); }
    const Reflection* reflection() const override {
        // The lambda runs exactly once under static initialisation, even if several calls arrive
        // first at the same time. Later calls reuse the cached pointer.
        static const Reflection* const r = [] {
            static Reflection reflection(QStringLiteral("SampleVO"));
            // id is inherited from BaseVO and is registered as a 64-bit field.
            reflection.addField(new Meta_Field_qint64(&SampleVO::id, QStringLiteral("id")));
            reflection.addField(new Meta_Field_int(&SampleVO::count, QStringLiteral("count")));
            reflection.addField(new Meta_Field_qint64(&SampleVO::big, QStringLiteral("big")));
            reflection.addField(new Meta_Field_double(&SampleVO::ratio, QStringLiteral("ratio")));
            reflection.addField(new Meta_Field_bool(&SampleVO::flag, QStringLiteral("flag")));
            reflection.addField(new Meta_Field_QString(&SampleVO::name, QStringLiteral("name")));
            reflection.addField(
                new Meta_Field_DateTimeString(&SampleVO::when, QStringLiteral("when")));
            // The extra true is passed only for label and position, the two members commented as
            // percent-encoded.
            reflection.addField(
                new Meta_Field_QString(&SampleVO::label, QStringLiteral("label"), true));
            reflection.addField(
                new Meta_Field_int(&SampleVO::position, QStringLiteral("position"), true));
            return &reflection;
        }();
        return r;
    }
};

/// The same members under the plain data-object tag, for class-tag checks.
class SampleCore : public NotifyData {
public:
    QString name;
    DataCore* clone() const override { return new SampleCore(*this); }
    // Same pattern as SampleVO: one shared registry holding only name.
    const Reflection* reflection() const override {
        static const Reflection* const r = [] {
            static Reflection reflection(QStringLiteral("SampleCore"));
            reflection.addField(new Meta_Field_QString(&SampleCore::name, QStringLiteral("name")));
            return &reflection;
        }();
        return r;
    }
};
