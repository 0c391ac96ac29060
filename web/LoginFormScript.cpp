#include "LoginFormScript.h"

namespace LoginFormScript {

QByteArray library()
{
    return QByteArrayLiteral(R"JS(
var LOGIN=/log\s*-?\s*[io]n\b|sign\s*-?\s*[io]n\b|logon|anmelden|einloggen|connexion|se connecter|iniciar sesi|inloggen|accedi|authenticat/i;
var AVOID=/regist|sign\s*-?\s*up|create\s*(an?\s*|your\s*)?account|\bjoin\b|newsletter|subscri|search|reset|forgot|recover/i;
var NEXT=/\bnext\b|continue|weiter|suivant|siguiente/i;
var SKIP=/search|query|\bq\b|captcha|one-time|\botp\b|\bcode\b|coupon|promo|voucher|postal|\bzip|postcode|gift/i;
var USERISH=/user|login|log\s*in|e-?mail|account|ident|member|customer|benutzer|utilisateur|usuario/i;
function low(s){return String(s||'').toLowerCase();}
function attr(e,n){return e.getAttribute&&e.getAttribute(n)||'';}
function own(e){return low([attr(e,'id'),attr(e,'class'),attr(e,'name'),attr(e,'action'),attr(e,'aria-label')].join(' '));}
function fieldText(i){return low([attr(i,'name'),attr(i,'id'),attr(i,'class'),attr(i,'placeholder'),attr(i,'aria-label'),attr(i,'autocomplete')].join(' '));}
function labelOf(b){return low(b.tagName==='INPUT'?[b.value,attr(b,'aria-label'),attr(b,'alt')].join(' ')
  :[b.textContent,attr(b,'aria-label'),attr(b,'title'),attr(b,'value')].join(' '));}
function list(nodes){return Array.prototype.slice.call(nodes);}
function type(e){return e.tagName==='INPUT'?low(e.type):'';}
// Before b in document order.
function before(a,b){return !!(a.compareDocumentPosition(b)&Node.DOCUMENT_POSITION_FOLLOWING);}
// What a person can see: not hidden by style, of some size, not pushed off
// the page (the usual hiding places of honeypot inputs).
function hiddenBox(e){var s=getComputedStyle(e);
  return s.display==='none'||parseFloat(s.opacity)===0||e.hidden||attr(e,'aria-hidden')==='true'
    ||/rect\(\s*0(px)?[\s,]+0(px)?[\s,]+0(px)?[\s,]+0(px)?\s*\)/.test(s.clip);}
function shown(e){
  if(!e.isConnected) return false;
  var r=e.getBoundingClientRect();
  if(r.width<2||r.height<2||r.right+scrollX<=0||r.bottom+scrollY<=0) return false;
  if(getComputedStyle(e).visibility!=='visible') return false;
  for(var a=e;a&&a.nodeType===1;a=a.parentElement) if(hiddenBox(a)) return false;
  return true;
}
function usable(e){return !e.disabled&&!e.readOnly&&shown(e);}
function inputs(scope){return list(scope.querySelectorAll('input'));}
function passwords(scope){return inputs(scope).filter(function(i){return type(i)==='password'&&usable(i);});}
function submitLike(b){
  if(b.disabled||!shown(b)) return false;
  var labelled=LOGIN.test(labelOf(b))||NEXT.test(labelOf(b));
  if(b.tagName==='BUTTON'){var k=low(attr(b,'type')||'submit');return k==='submit'||(k!=='reset'&&labelled);}
  if(b.tagName==='INPUT'){var t=type(b);return t==='submit'||t==='image'||(t==='button'&&labelled);}
  return labelled;
}
function buttons(scope){return list(scope.querySelectorAll(
  'button,input[type=submit],input[type=image],input[type=button],[role=button]')).filter(submitLike);}
function userCandidates(scope){return inputs(scope).filter(function(i){
  var t=type(i);return (t==='text'||t==='email'||t==='tel')&&usable(i)&&!SKIP.test(fieldText(i));});}
function namedUser(i){return /\b(username|email)\b/.test(low(attr(i,'autocomplete')));}
// The user-name field of a login: autocomplete="username"/"email" wins,
// else the nearest candidate before the password field.
function userFor(scope,pw){
  var c=userCandidates(scope),named=c.filter(namedUser);
  if(named.length) return named[0];
  c=c.filter(function(i){return before(i,pw);});
  return c.length?c[c.length-1]:null;
}
// Inputs outside any form: the nearest container holding a button and,
// for a password field, a user-name field before it.
function container(field){
  var first=null;
  for(var a=field.parentElement;a&&a!==document.documentElement;a=a.parentElement){
    if(!buttons(a).length) continue;
    if(!first) first=a;
    if(type(field)!=='password'||userCandidates(a).some(function(i){return before(i,field);})) return a;
  }
  return first||document.body;
}
function scopeOf(field){return field.form||container(field);}
function inMenu(scope){return !!(scope.closest&&scope.closest('header,nav,[role=banner],[role=navigation]'));}
function score(scope,pw){
  var s=0,o=own(scope),b=buttons(scope).map(labelOf).join(' ');
  if(LOGIN.test(o)) s+=2;
  if(AVOID.test(o)) s-=3;
  if(LOGIN.test(b)) s+=2;
  if(AVOID.test(b)) s-=1;
  if(pw&&/new-password/.test(low(attr(pw,'autocomplete')))) s-=2;
  if(pw&&/current-password/.test(low(attr(pw,'autocomplete')))) s+=1;
  if(inMenu(scope)) s-=2;
  return s;
}
function better(a,b){return !b||a.score>b.score;}
function findLogin(){
  var best=null,menu=null,seen=[];
  passwords(document).forEach(function(pw){
    var scope=scopeOf(pw);
    if(seen.indexOf(scope)>=0) return;
    seen.push(scope);
    // Two or three password fields together: a sign-up or change-password form.
    if(passwords(scope).length>1) return;
    var c={kind:'login',scope:scope,pw:pw,score:score(scope,pw)};
    if(c.score<0) return;
    if(!inMenu(scope)&&better(c,best)) best=c;
    if(inMenu(scope)&&better(c,menu)) menu=c;
  });
  if(best){best.user=userFor(best.scope,best.pw);return best;}
  if(menu) menu.user=userFor(menu.scope,menu.pw);
  // No password field outside the header's menu: the first step of a
  // two-step login, when a form plainly asks for a user name and nothing else.
  var heading=low(document.title+' '+list(document.querySelectorAll('h1,h2')).map(function(h){return h.textContent;}).join(' '));
  var step=null;
  userCandidates(document).forEach(function(u){
    if(!(namedUser(u)||type(u)==='email'||USERISH.test(fieldText(u)))) return;
    var scope=scopeOf(u);
    if(seen.indexOf(scope)>=0||inMenu(scope)) return;
    seen.push(scope);
    var fields=list(scope.querySelectorAll('input,textarea,select')).filter(function(i){
      var t=type(i);return usable(i)&&!/^(hidden|submit|button|image|reset|checkbox|radio)$/.test(t);});
    if(fields.length!==1) return;
    var c={kind:'user',scope:scope,user:u,pw:null,score:score(scope,null)};
    if(c.score<0||!(c.score>0||/username/.test(low(attr(u,'autocomplete')))||LOGIN.test(heading))) return;
    if(better(c,step)) step=c;
  });
  return step||menu;
}
function lastField(l){return !l.user?l.pw:!l.pw?l.user:before(l.user,l.pw)?l.pw:l.user;}
// The first usable submit control after the filled fields.
function submitControl(scope,last){
  var b=buttons(scope).filter(function(x){return !last||before(last,x);});
  return b[0]||null;
}
function actionOf(scope,last){
  if(scope.tagName!=='FORM') return location.href;
  var b=submitControl(scope,last);
  var a=b&&b.hasAttribute('formaction')?b.formAction
    :Object.getOwnPropertyDescriptor(HTMLFormElement.prototype,'action').get.call(scope);
  return /^javascript:/i.test(a)?location.href:a;
}
// As a person would: the button, so the page's own handlers and checks run.
function send(scope,last){
  var b=submitControl(scope,last);
  if(b){b.click();return;}
  if(scope.tagName==='FORM'){HTMLFormElement.prototype.requestSubmit.call(scope);return;}
  throw new Error('The login form has no button that sends it.');
}
// The native setter, then the events a page listens to for typed text.
function put(el,v){
  var k=[HTMLInputElement,HTMLTextAreaElement,HTMLSelectElement].filter(function(c){return el instanceof c;})[0];
  if(k) Object.getOwnPropertyDescriptor(k.prototype,'value').set.call(el,v); else el.value=v;
  el.dispatchEvent(new Event('input',{bubbles:true}));
  el.dispatchEvent(new Event('change',{bubbles:true}));
  return el.value===v;
}
function pinDocument(){
  if(!window.__larkspenPin) window.__larkspenPin=list(crypto.getRandomValues(new Uint32Array(4)))
    .map(function(n){return n.toString(16);}).join('-');
  return {token:window.__larkspenPin,origin:location.origin,href:location.href};
}
function pinned(token,origin){return !!token&&window.__larkspenPin===token&&location.origin===origin;}
)JS");
}

} // namespace LoginFormScript
