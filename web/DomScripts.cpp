/*
 * Builds JavaScript source strings, each a self-calling function that runs its body with the
 * JSON-encoded arguments as the array `a`. Each returns `{v: value}`, or `{e: message}` when the
 * body throws. Plain snippets read or change the current document. Those built with
 * callWithLibrary first put the login-form library in scope. The pinned variants act only when
 * `pinned(token, origin)` confirms the document is the one pinned earlier. fillLoginForm and
 * submitLoginForm read `window.__larkspenLogin`, so findLoginForm must have run on that document
 * first.
 */
#include "DomScripts.h"

#include "LoginForm.h"
#include "LoginFormScript.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Wraps a function body taking the argument array `a` into a call that
// reports its value or its failure.
QString call(const QByteArray &body, const QVariantList &args = {})
{
    // Arguments reach the script as a compact JSON array literal, not spliced into code, so quotes
    // in a value cannot break the snippet; `{2, "name"}` becomes `[2,"name"]`.
    const QString json = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromVariantList(args)).toJson(QJsonDocument::Compact));
    // The two-argument arg() fills both markers in one pass, so a `%2` written inside the body
    // stays as it is. A thrown value without a message is reported through String().
    return QStringLiteral("(function(a){try{return {v:(function(){%1})()};}"
                          "catch(x){return {e:String(x && x.message || x)};}})(%2)")
        .arg(QString::fromUtf8(body), json);
}

// Finds form a[0], or fails naming it.
const char formLookup[] =
    "var f=document.forms[a[0]];"
    "if(!f) throw new Error('There is no form '+a[0]+' on this page.');";

// Finds control a[1] of form a[0], or fails naming what is missing.
const QByteArray controlLookup = QByteArray(formLookup)
                                 + "var c=f.elements[a[1]];"
                                   "if(!c) throw new Error('Form '+a[0]+' has no control '+a[1]+'.');";

// A snippet using the login-form library.
QString callWithLibrary(const QByteArray &body, const QVariantList &args = {})
{
    // The library source goes before the body inside the same inner function, so the names it
    // defines are in scope there.
    return call(LoginFormScript::library() + body, args);
}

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
    return call(QByteArray(formLookup) + "return f.elements.length;", {form});
}

// Null or undefined properties give an empty string; anything else goes through String(), so a
// cleared checkbox's `checked` gives `'false'`.
QString controlProperty(int form, int control, const QString &property)
{
    return call(controlLookup + "var v=c[a[2]];return v==null?'':String(v);", {form, control, property});
}

QString setControlValue(int form, int control, const QString &value)
{
    // Pages that track their inputs through events see the change as typed.
    return callWithLibrary(controlLookup + "put(c,a[2]);return true;", {form, control, value});
}

// Taking submit from the prototype still works when a control named `submit` hides the form's own
// method.
QString submitForm(int form)
{
    return call(QByteArray(formLookup) + "HTMLFormElement.prototype.submit.call(f);return true;", {form});
}

QString formAction(int form)
{
    return callWithLibrary(QByteArray(formLookup) + "return actionOf(f,null);", {form});
}

QString pinDocument()
{
    return callWithLibrary("return pinDocument();");
}

// The result is also kept in `window.__larkspenLogin` for the fill and submit snippets. `quiet` is
// milliseconds since the latest change recorded by any walked document's watcher. `action`, `user`
// and `password` are present only when a login was found. Otherwise a sign-in control is looked
// for, and `signInHref` is filled only when that control is a link.
QString findLoginForm()
{
    return callWithLibrary("watchPage();var l=findLogin(),p=pinDocument(),pg=walk();window.__larkspenLogin=l;"
                           "var w=pg.docs.map(function(d){return d.defaultView.__larkspenWatch||null;}).filter(Boolean);"
                           "var r={token:p.token,origin:p.origin,href:p.href,kind:l?l.kind:'none',"
                           "quiet:Date.now()-Math.max.apply(null,w.map(function(x){return x.changed;})),"
                           "typed:w.some(function(x){return x.typed;}),frames:pg.frames,closed:pg.closed};"
                           "if(l){r.action=actionOf(l.scope,lastField(l));r.user=!!l.user;r.password=!!l.pw;}"
                           "else{var s=signInControl();if(s){r.signIn=true;r.signInHref=s.tagName==='A'&&s.href||'';}}"
                           "return r;");
}

// Gives `{written:false}` when the pin does not match or no login was found. `before()` decides
// the order: with the password field first in the page, the pair is reversed. Every field is tried
// and left even after one fails; `arrived` stays false once any field was disconnected or its put
// failed.
QString fillLoginForm(const DocumentPin &pin, const QString &user, const QString &password)
{
    // In the page's order, each field left before the next is typed, as a
    // person moving on with Tab; the last is left too, for pages that check
    // a field when it loses the focus.
    return callWithLibrary("var l=window.__larkspenLogin;"
                           "if(!pinned(a[0],a[1])||!l) return {written:false};"
                           "var f=[[l.user,a[2]],[l.pw,a[3]]].filter(function(x){return x[0];});"
                           "if(f.length>1&&before(f[1][0],f[0][0])) f.reverse();"
                           "var ok=true;"
                           "f.forEach(function(x){ok=x[0].isConnected&&put(x[0],x[1])&&ok;leave(x[0]);});"
                           "return {written:true,arrived:ok};",
                           {pin.token, pin.origin, user, password});
}

// An empty string stands for refusal: wrong document, a scope no longer in the page, or an action
// that changed since it was approved. Otherwise the value of `send` is returned.
QString submitLoginForm(const DocumentPin &pin, const QString &action)
{
    // The form must still send where the user's answer allowed.
    return callWithLibrary("var l=window.__larkspenLogin;"
                           "if(!pinned(a[0],a[1])||!l||!l.scope.isConnected) return '';"
                           "var last=lastField(l);"
                           "if(actionOf(l.scope,last)!==a[2]) return '';"
                           "return send(l.scope,last);",
                           {pin.token, pin.origin, action});
}

QString openSignIn(const DocumentPin &pin)
{
    return callWithLibrary("if(!pinned(a[0],a[1])) return false;"
                           "var s=signInControl();if(!s) return false;s.click();return true;",
                           {pin.token, pin.origin});
}

// The pin goes last, as `a[3]` and `a[4]`, so the lookup still finds form and control at `a[0]`
// and `a[1]`.
QString setControlValue(const DocumentPin &pin, int form, int control, const QString &value)
{
    return callWithLibrary("if(!pinned(a[3],a[4])) return false;" + controlLookup
                               + "put(c,a[2]);return true;",
                           {form, control, value, pin.token, pin.origin});
}

// True only when `send` reports `'sent'`; an action that differs from `a[3]` refuses before
// sending.
QString sendForm(const DocumentPin &pin, int form, const QString &action)
{
    return callWithLibrary("if(!pinned(a[1],a[2])) return false;" + QByteArray(formLookup)
                               + "if(actionOf(f,null)!==a[3]) return false;return send(f,null)==='sent';",
                           {form, pin.token, pin.origin, action});
}

QString elementCount(const QString &tag)
{
    return call("return document.getElementsByTagName(a[0]).length;", {tag});
}

// The attributes are copied into a plain object, so they survive the JSON answer. An index past
// the end throws, naming the tag and index.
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

// Between open() and close(), successive writes build the new document; the order of the calls is
// the caller's.
QString write(const QString &html)
{
    return call("document.write(a[0]);return true;", {html});
}

QString close()
{
    return call("document.close();return true;");
}

// The listener reads the window flag on each event, so a later call changes the answer without
// adding a second listener.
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

// Any earlier bubble is removed first, so only one shows at a time. It goes under the root element
// when there is no body, lets clicks pass through, and removes itself after 8 seconds.
QString statusBubble(const QString &text)
{
    // In a closed shadow root of its own: the page's styles do not reach it.
    return call("var old=document.getElementById('larkspen-status');if(old) old.remove();"
                "var host=document.createElement('div');host.id='larkspen-status';"
                "host.style.cssText='all:initial;position:fixed;left:0;bottom:0;z-index:2147483647;pointer-events:none';"
                "var box=document.createElement('div');box.textContent=a[0];"
                "box.style.cssText='font:13px sans-serif;background:#ffffe1;color:#000;border:1px solid #888;"
                "padding:3px 8px;max-width:90vw';"
                "host.attachShadow({mode:'closed'}).appendChild(box);"
                "(document.body||document.documentElement).appendChild(host);"
                "setTimeout(function(){host.remove();},8000);return true;",
                {text});
}

} // namespace DomScripts
