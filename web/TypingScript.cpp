/*
 * Supplies JavaScript helpers that imitate a person entering a login. put() focuses the element
 * and sends key, input and change events around setting the value through the element class's own
 * value setter, then reports whether the value stuck. leave() blurs the element. send() clicks the
 * submit control, answers "waiting" while it is disabled, or falls back to requestSubmit() on a
 * form.
 */
#include "TypingScript.h"

namespace TypingScript {

QByteArray library()
{
    // The element class is looked up in the element's own window when the top window's classes do
    // not match, as for elements inside a frame. Focus events are dispatched by hand only when the
    // document lacks focus; focusin and focusout bubble, while focus and blur do not.
    return QByteArrayLiteral(R"JS(
// A window without the system's focus fires no focus events of its own.
function focusEvents(el,names){
  if(el.ownerDocument.hasFocus()) return;
  names.forEach(function(n){el.dispatchEvent(new FocusEvent(n,{bubbles:n.indexOf('focus')===0&&n.length>5}));});
}
function key(el,kind,k){
  el.dispatchEvent(new KeyboardEvent(kind,{key:k,bubbles:true,cancelable:true,composed:true}));
}
function put(el,v){
  el.focus();
  focusEvents(el,['focus','focusin']);
  var k=v.length?v.charAt(v.length-1):'Unidentified';
  key(el,'keydown',k);
  key(el,'keypress',k);
  var c=[HTMLInputElement,HTMLTextAreaElement,HTMLSelectElement].filter(function(x){return el instanceof x;})[0];
  if(!c){var v2=el.ownerDocument.defaultView;c=[v2.HTMLInputElement,v2.HTMLTextAreaElement,v2.HTMLSelectElement]
    .filter(function(x){return x&&el instanceof x;})[0];}
  if(c) Object.getOwnPropertyDescriptor(c.prototype,'value').set.call(el,v); else el.value=v;
  el.dispatchEvent(new InputEvent('input',{bubbles:true,composed:true,inputType:'insertText',data:v}));
  key(el,'keyup',k);
  el.dispatchEvent(new Event('change',{bubbles:true}));
  return el.value===v;
}
function leave(el){
  var had=el.ownerDocument.activeElement===el||el.getRootNode().activeElement===el;
  el.blur();
  if(had) focusEvents(el,['blur','focusout']);
}
// The button, so the page's own handlers and checks run; a button the page
// keeps disabled until it likes the values is waited for.
function send(scope,last){
  var b=submitControl(scope,last);
  if(b&&b.disabled) return 'waiting';
  if(b){b.click();return 'sent';}
  if(scope.tagName==='FORM'){HTMLFormElement.prototype.requestSubmit.call(scope);return 'sent';}
  throw new Error('The login form has no button that sends it.');
}
)JS");
}

} // namespace TypingScript
