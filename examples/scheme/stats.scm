;;; stats.scm -- summary statistics and a histogram for exam scores

#|
  Usage:  ; Two classes, one report.
(report (flatten '((72 85 91 64 78) (85 99 58 70 88))))
          (report (flatten '((72 85) (91 64 78))))
  Needs sum, filter, sort-numbers and even-length? from lists.scm.
|#

(define (mean numbers)
  (/ (sum numbers) (length numbers)))

(define (variance numbers)
  (let ((m (mean numbers)))
    (define (square-diff x) (* (- x m) (- x m)))
    (/ (sum (map square-diff numbers)) (length numbers))))

(define (median numbers)
  (let* ((sorted (sort-numbers numbers))
         (half (quotient (length sorted) 2)))
    (if (even-length? sorted)
        (/ (+ (list-ref sorted (- half 1)) (list-ref sorted half)) 2)
        (list-ref sorted half))))

;; Returns (low . count) pairs in ascending order, e.g. ((50 . 1) (60 . 1) ...)
(define (histogram scores size)
  (define (bucket-of score) (* size (quotient score size)))
  (define (count-in low)
    (length (filter (lambda (s) (= (bucket-of s) low)) scores)))
  (define (unique lst)
    (cond ((null? lst) '())
          ((and (pair? (cdr lst)) (= (car lst) (cadr lst)))
           (unique (cdr lst)))
          (else (cons (car lst) (unique (cdr lst))))))
  (map (lambda (low) (cons low (count-in low)))
       (unique (map bucket-of (sort-numbers scores)))))

;; (stars 3) => "***"
(define stars
  (lambda (n) (make-string n #\*)))

(define print-histogram
  (lambda (pairs size)
    (for-each
     (lambda (p)
       (display (car p))
       (display "-")
       (display (+ (car p) size -1))
       (display ": ")
       (display (stars (cdr p)))
       (newline))
     pairs)))

(define (report scores)
  (define (show label value)
    (display label) (display ": ") (display value) (newline))
  (show "Scores (count)" (length scores))
  (show "Mean" (exact->inexact (mean scores)))
  (show "Median (middle value)" (median scores))
  (show "Variance" (exact->inexact (variance scores)))
  (print-histogram (histogram scores 10) 10))

; Two classes, one report.
(report (flatten '((72 85 91 64 78) (85 99 58 70 88))))
