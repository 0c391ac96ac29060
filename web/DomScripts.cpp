#include "DomScripts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Wraps a function body taking the argument array `a` into a call that
// reports its value or its failure.
QString call(const char *body, const QVariantList &args = {})
{
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(args)).toJson(QJsonDocument::Compact));
    return QStringLiteral("(function(a){try{return {v:(function(){%1})()};}"
                          "catch(x){return {e:String(x && x.message || x)};}})(%2)")
        .arg(QString::fromUtf8(body), json);
}

// Finds control a[1] of form a[0], or fails naming what is missing.
const char controlLookup[] =
    "var f=document.forms[a[0]];"
    "if(!f) throw new Error('There is no form '+a[0]+' on this page.');"
    "var c=f.elements[a[1]];"
    "if(!c) throw new Error('Form '+a[0]+' has no control '+a[1]+'.');";

} // namespace

namespace DomScripts {

QString readyState()
{
    return call("return document.readyState;");
}

QString locationHref()
{
    return call("return String(document.location.href);");
}

QString formCount()
{
    return call("return document.forms.length;");
}

QString controlCount(int form)
{
    return call("var f=document.forms[a[0]];"
                "if(!f) throw new Error('There is no form '+a[0]+' on this page.');"
                "return f.elements.length;",
                {form});
}

QString controlProperty(int form, int control, const QString &property)
{
    return call((QByteArray(controlLookup) + "var v=c[a[2]];return v==null?'':String(v);")
                    .constData(),
                {form, control, property});
}

QString setControlValue(int form, int control, const QString &value)
{
    // Pages that track their inputs through events see the change as typed.
    return call((QByteArray(controlLookup)
                 + "c.value=a[2];"
                   "c.dispatchEvent(new Event('input',{bubbles:true}));"
                   "c.dispatchEvent(new Event('change',{bubbles:true}));"
                   "return true;")
                    .constData(),
                {form, control, value});
}

QString submitForm(int form)
{
    return call("var f=document.forms[a[0]];"
                "if(!f) throw new Error('There is no form '+a[0]+' on this page.');"
                "HTMLFormElement.prototype.submit.call(f);return true;",
                {form});
}

QString elementCount(const QString &tag)
{
    return call("return document.getElementsByTagName(a[0]).length;", {tag});
}

QString element(const QString &tag, int index)
{
    return call("var el=document.getElementsByTagName(a[0])[a[1]];"
                "if(!el) throw new Error('There is no element '+a[0]+' '+a[1]+'.');"
                "var at={};for(var i=0;i<el.attributes.length;i++)"
                "at[el.attributes[i].name]=el.attributes[i].value;"
                "return {tag:el.tagName,html:el.outerHTML,text:el.textContent,attributes:at};",
                {tag, index});
}

QString clear()
{
    return call("document.clear();return true;");
}

QString open()
{
    return call("document.open();return true;");
}

QString write(const QString &html)
{
    return call("document.write(a[0]);return true;", {html});
}

QString close()
{
    return call("document.close();return true;");
}

QString contextMenu(bool allowed)
{
    // One listener per document; the answer can change later.
    return call("window.__contextMenuAllowed=a[0];"
                "if(!window.__contextMenuHooked){window.__contextMenuHooked=true;"
                "document.addEventListener('contextmenu',function(ev){"
                "if(!window.__contextMenuAllowed) ev.preventDefault();},true);}"
                "return true;",
                {allowed});
}

} // namespace DomScripts
