! Report lines: formatted WRITE into a line, the leading zero before a decimal point taken
! out as the report layout wants it, then written with CR LF.
module report
  implicit none
contains

  subroutine nozero(line)
    character(len=*), intent(inout) :: line
    integer :: p
    do p = 2, len(line)
      if (line(p:p) == '.' .and. line(p - 1:p - 1) == '0') then
        if (p == 2) then
          line(1:1) = ' '
        else if (line(p - 2:p - 2) == ' ') then
          line(p - 1:p - 1) = ' '
        else if (line(p - 2:p - 2) == '-') then
          line(p - 2:p - 1) = ' -'
        end if
      end if
    end do
  end subroutine nozero

  subroutine putline(unit, line)
    integer, intent(in) :: unit
    character(len=*), intent(in) :: line
    write (unit, '(a,a)') line, char(13)
  end subroutine putline

  subroutine heading(totf, inc, str, tol)
    double precision, intent(in) :: totf, inc, str, tol
    character(len=40) :: line
    call putline(2, '0   totf       inc      str     tol ')
    write (line, '(4f10.3)') totf, inc, str, tol
    call nozero(line)
    call putline(2, line)
  end subroutine heading

  subroutine countline(m, span)
    integer, intent(in) :: m, span
    character(len=33) :: line
    write (line, '(a,i5,a,i3)') ' # of solutions ', m, ' for span', span
    call putline(2, line)
  end subroutine countline

  subroutine solutionline(values, nv)
    integer, intent(in) :: nv
    double precision, intent(in) :: values(nv)
    character(len=60) :: line
    integer :: i
    do i = 1, nv - 1
      write (line(12 * i - 11:12 * i), '(f12.3)') values(i)
    end do
    write (line(12 * nv - 11:12 * nv), '(g12.3)') values(nv)
    call nozero(line(1:12 * nv))
    call putline(2, line(1:12 * nv))
  end subroutine solutionline

end module report
